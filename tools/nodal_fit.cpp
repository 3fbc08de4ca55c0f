#include "nodal_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem/element_kinds.hpp"

namespace planefe::tools {
namespace {

// The corners of the quadrilateral in natural coordinates, node 1 to 4.
constexpr double CORNER[4][2] = {{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};

// A triangle's one point, or a quadrilateral's n x n points fitted by the
// bilinear least-squares field (exact extrapolation for 2 x 2), which is then
// evaluated at the corners; one point is constant.
NodalFit linear_fit(int kind, const ElementRule& rule) {
    NodalFit F;
    F.nodes = kind;
    F.points = rule.points;
    F.constant = rule.points == 1;
    if (F.constant) return F;
    int n = rule.npg;
    const double* xg = rule.XG;
    double s2 = 0.0;
    for (int i = 0; i < n; ++i) s2 += xg[i] * xg[i];
    for (int k = 0; k < kind; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                F.W[k][i * n + j] = (1.0 / n + CORNER[k][0] * xg[i] / s2) * (1.0 / n + CORNER[k][1] * xg[j] / s2);
    return F;
}

// The least-squares fit of a polynomial of degree d (d < n) in one variable
// to values at the n points x: w[t][i] gives the fitted polynomial at t =
// -1, 0, 1 (index t) from the value at x[i]. Through the normal equations on
// the monomials 1, x, x^2, solved by elimination (d is at most 2).
void fit_1d(const double* x, int n, int d, double w[3][16]) {
    int m = d + 1;
    double G[3][3] = {}, inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b) G[a][b] += std::pow(x[i], a) * std::pow(x[i], b);
    for (int c = 0; c < m; ++c) {
        double p = G[c][c];
        for (int b = 0; b < m; ++b) G[c][b] /= p, inv[c][b] /= p;
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            double f = G[r][c];
            for (int b = 0; b < m; ++b) G[r][b] -= f * G[c][b], inv[r][b] -= f * inv[c][b];
        }
    }
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < n; ++i) {
            double v = 0.0;
            for (int a = 0; a < m; ++a)
                for (int b = 0; b < m; ++b) v += std::pow(t - 1.0, a) * inv[a][b] * std::pow(x[i], b);
            w[t][i] = v;
        }
}

// How a quadratic element's nodal stresses come from its integration points.
//
// The quadrilaterals of 8 and 9 nodes with n x n points take the field of
// degree min(n - 1, 2) in each natural coordinate fitted to the points (for
// 3 x 3, the rule's own Lagrange field through its 9 points; for 2 x 2 the
// bilinear field of the four-node element; least squares for 4 x 4),
// evaluated at the nodes. The stresses of a rectangular or parallelogram
// element of 8 or 9 nodes lie in that biquadratic space, so that 3 x 3
// points give them back exactly at the nodes. The six-node triangle takes
// the linear field fitted to its six points by least squares: a
// straight-sided element's stress in the plane is linear, so that the fit
// is exact there, and the fit's smoothing spares the corners the overshoot
// that a quadratic field through the six interior points gives.
NodalFit quadratic_fit(int kind, const ElementRule& rule) {
    NodalFit R;
    R.nodes = kind;
    R.points = rule.points;
    int npg = rule.npg;
    if (kind == TRIANGLE6) {
        // Linear in the area coordinates (xi, eta) = (L2, L3).
        double G[3][3] = {}, inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        auto phi = [](double xi, double eta, int a) { return a == 0 ? 1.0 : a == 1 ? xi : eta; };
        for (int p = 0; p < R.points; ++p)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) G[a][b] += phi(rule.XIP[p], rule.ETAP[p], a) * phi(rule.XIP[p], rule.ETAP[p], b);
        for (int c = 0; c < 3; ++c) {
            double piv = G[c][c];
            for (int b = 0; b < 3; ++b) G[c][b] /= piv, inv[c][b] /= piv;
            for (int r = 0; r < 3; ++r) {
                if (r == c) continue;
                double f = G[r][c];
                for (int b = 0; b < 3; ++b) G[r][b] -= f * G[c][b], inv[r][b] -= f * inv[c][b];
            }
        }
        const double at[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
        for (int k = 0; k < 6; ++k)
            for (int p = 0; p < R.points; ++p) {
                double v = 0.0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        v += phi(at[k][0], at[k][1], a) * inv[a][b] * phi(rule.XIP[p], rule.ETAP[p], b);
                R.W[k][p] = v;
            }
        return R;
    }
    double w[3][16];
    fit_1d(rule.XG, npg, std::min(npg - 1, 2), w);
    // The nodes' natural coordinates as indices -1, 0, 1 -> 0, 1, 2.
    const int at[9][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
    for (int k = 0; k < kind; ++k)
        for (int i = 0; i < npg; ++i)
            for (int j = 0; j < npg; ++j) R.W[k][i * npg + j] = w[at[k][0]][i] * w[at[k][1]][j];
    return R;
}

// The fit that a kind takes: the linear elements their bilinear (or
// constant) field, the quadratic ones theirs.
NodalFit fit_of(const ElementKindRow& row, int npg) {
    const ElementRule& rule = rule_of(row, npg);
    if (row.nodes == TRIANGLE || row.nodes == QUAD) return linear_fit(row.nodes, rule);
    return quadratic_fit(row.nodes, rule);
}

}  // namespace

const NodalFit& nodal_fit(int kind, int npg) {
    // By kind and NPGAUSS (0 for the kinds whose rule does not depend on it).
    constexpr int PER_KIND = MOST_NPG + 1;
    static const std::vector<NodalFit> table = [] {
        std::vector<NodalFit> fits((MAX_ELEMENT_NODES + 1) * PER_KIND);
        for (int k = 0; k <= MAX_ELEMENT_NODES; ++k)
            if (const ElementKindRow* row = element_kind(k))
                for (int n = row->npg_rule ? 1 : 0; n <= (row->npg_rule ? MOST_NPG : 0); ++n)
                    fits[static_cast<std::size_t>(k * PER_KIND + n)] = fit_of(*row, n);
        return fits;
    }();
    const ElementKindRow& row = *element_kind(kind);
    return table[static_cast<std::size_t>(kind * PER_KIND + (row.npg_rule ? npg : 0))];
}

}  // namespace planefe::tools
