#include "fem/point_fit.hpp"

#include <algorithm>
#include <cmath>

#include "fem/element_kinds.hpp"

namespace planefe {
namespace {

// The quadrilaterals' nodes 1..9 and the six-node triangle's 1..6.
constexpr double XI_QUAD[10] = {0, -1, 1, 1, -1, 0, 1, 0, -1, 0};
constexpr double ETA_QUAD[10] = {0, -1, -1, 1, 1, -1, 0, 1, 0, 0};
constexpr double XI_TRI[7] = {0, 0, 1, 0, 0.5, 0.5, 0};
constexpr double ETA_TRI[7] = {0, 0, 0, 1, 0, 0.5, 0.5};

// A four-node quadrilateral's n x n points fitted by the bilinear
// least-squares field; one point, or a triangle, is constant.
PointFit linear_fit(const ElementRule& rule, const double* xi, const double* eta, int count) {
    PointFit F;
    F.targets = count;
    F.points = rule.points;
    F.constant = rule.points == 1;
    if (F.constant) return F;
    int n = rule.npg;
    const double* xg = rule.XG;
    double s2 = 0.0;
    for (int i = 0; i < n; ++i) s2 += xg[i] * xg[i];
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                F.W[k][i * n + j] = (1.0 / n + xi[k] * xg[i] / s2) * (1.0 / n + eta[k] * xg[j] / s2);
    return F;
}

// Inverts the m x m matrix G (m <= 3) by elimination into inv.
void invert(double G[3][3], double inv[3][3], int m) {
    for (int c = 0; c < m; ++c) {
        double p = G[c][c];
        for (int b = 0; b < m; ++b) G[c][b] /= p, inv[c][b] /= p;
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            double f = G[r][c];
            for (int b = 0; b < m; ++b) G[r][b] -= f * G[c][b], inv[r][b] -= f * inv[c][b];
        }
    }
}

// The least-squares fit of a polynomial of degree d (d < n) in one variable
// to values at the n points x: w[t][i] gives the fitted polynomial at
// at[t] from the value at x[i]. Through the normal equations on the
// monomials 1, x, x^2 (d is at most 2).
void fit_1d(const double* x, int n, int d, const double* at, int count, double w[MAX_ELEMENT_NODES][16]) {
    int m = d + 1;
    double G[3][3] = {}, inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b) G[a][b] += std::pow(x[i], a) * std::pow(x[i], b);
    invert(G, inv, m);
    for (int t = 0; t < count; ++t)
        for (int i = 0; i < n; ++i) {
            double v = 0.0;
            for (int a = 0; a < m; ++a)
                for (int b = 0; b < m; ++b) v += std::pow(at[t], a) * inv[a][b] * std::pow(x[i], b);
            w[t][i] = v;
        }
}

PointFit quadratic_fit(int kind, const ElementRule& work, const double* xi, const double* eta, int count) {
    PointFit R;
    R.targets = count;
    R.points = work.points;
    int npg = work.npg;
    if (kind == TRIANGLE6) {
        // Linear in the area coordinates (xi, eta) = (L2, L3).
        double G[3][3] = {}, inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        auto phi = [](double a2, double a3, int a) { return a == 0 ? 1.0 : a == 1 ? a2 : a3; };
        for (int p = 0; p < R.points; ++p)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) G[a][b] += phi(work.XIP[p], work.ETAP[p], a) * phi(work.XIP[p], work.ETAP[p], b);
        invert(G, inv, 3);
        for (int k = 0; k < count; ++k)
            for (int p = 0; p < R.points; ++p) {
                double v = 0.0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) v += phi(xi[k], eta[k], a) * inv[a][b] * phi(work.XIP[p], work.ETAP[p], b);
                R.W[k][p] = v;
            }
        return R;
    }
    double wx[MAX_ELEMENT_NODES][16], wy[MAX_ELEMENT_NODES][16];
    int d = std::min(npg - 1, 2);
    fit_1d(work.XG, npg, d, xi, count, wx);
    fit_1d(work.XG, npg, d, eta, count, wy);
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < npg; ++i)
            for (int j = 0; j < npg; ++j) R.W[k][i * npg + j] = wx[k][i] * wy[k][j];
    return R;
}

}  // namespace

PointFit point_fit(int kind, int npg, const double* xi, const double* eta, int count) {
    const ElementKindRow& row = *element_kind(kind);
    const ElementRule& rule = rule_of(row, npg);
    if (row.mid_side_nodes()) return quadratic_fit(kind, rule, xi, eta, count);
    return linear_fit(rule, xi, eta, count);
}

double node_xi(int kind, int k) { return kind == TRIANGLE || kind == TRIANGLE6 ? XI_TRI[k] : XI_QUAD[k]; }
double node_eta(int kind, int k) { return kind == TRIANGLE || kind == TRIANGLE6 ? ETA_TRI[k] : ETA_QUAD[k]; }

}  // namespace planefe
