// The table of element kinds, row by row: shape functions, rules, the
// positions of the points and the folded-element check.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fem/element_kinds.hpp"

using namespace planefe;

namespace {

const int KINDS[] = {TRIANGLE, QUAD, TRIANGLE6, QUAD8, QUAD9};

// The natural coordinates of the nodes of each kind, node 1 first.
std::vector<std::array<double, 2>> natural_nodes(int kind) {
    std::vector<std::array<double, 2>> t = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
    std::vector<std::array<double, 2>> q = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}};
    std::vector<std::array<double, 2>>& all = element_kind(kind)->corners == 3 ? t : q;
    return {all.begin(), all.begin() + kind};
}

// Each function is 1 at its node and 0 at the others; they sum to 1 and
// their derivatives to 0 anywhere; the derivatives are those of the
// functions (central differences, exact for quadratics up to rounding).
TEST(ElementKinds, ShapeFunctionsInterpolateAtTheNodesAndMatchTheirDerivatives) {
    for (int kind : KINDS) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        ShapeFunctions shape = element_kind(kind)->shape;
        ElementWork W;
        std::vector<std::array<double, 2>> nodes = natural_nodes(kind);
        for (std::size_t a = 0; a < nodes.size(); ++a) {
            shape(nodes[a][0], nodes[a][1], W);
            for (int k = 1; k <= kind; ++k)
                EXPECT_NEAR(W.SHAPE(k, 1), static_cast<std::size_t>(k - 1) == a ? 1.0 : 0.0, 1e-15)
                    << "node " << a + 1 << " function " << k;
        }
        const double pts[][2] = {{0.1, 0.2}, {0.3, 0.55}, {-0.7, 0.4}, {0.25, 0.25}};
        const double h = 1e-3;
        for (const auto& p : pts) {
            shape(p[0], p[1], W);
            ElementWork Wxp, Wxm, Wyp, Wym;
            shape(p[0] + h, p[1], Wxp);
            shape(p[0] - h, p[1], Wxm);
            shape(p[0], p[1] + h, Wyp);
            shape(p[0], p[1] - h, Wym);
            double sum = 0.0, dsum1 = 0.0, dsum2 = 0.0;
            for (int k = 1; k <= kind; ++k) {
                sum += W.SHAPE(k, 1);
                dsum1 += W.DSHAPE(1, k);
                dsum2 += W.DSHAPE(2, k);
                EXPECT_NEAR(W.DSHAPE(1, k), (Wxp.SHAPE(k, 1) - Wxm.SHAPE(k, 1)) / (2 * h), 1e-9) << k;
                EXPECT_NEAR(W.DSHAPE(2, k), (Wyp.SHAPE(k, 1) - Wym.SHAPE(k, 1)) / (2 * h), 1e-9) << k;
            }
            EXPECT_NEAR(sum, 1.0, 1e-15);
            EXPECT_NEAR(dsum1, 0.0, 1e-15);
            EXPECT_NEAR(dsum2, 0.0, 1e-15);
        }
    }
}

// Every rule has the points its row counts, weights summing to the
// reference area (4 for the square, 1/2 for the triangle); a
// quadrilateral's are its Gauss grid with the xi index outer; the six-node
// triangle's integrates every monomial of degree 4 exactly (xi^i eta^j over
// the reference triangle is i! j! / (i + j + 2)!), its first three points
// next to corners 1 to 3.
TEST(ElementKinds, RulesInTheirOrder) {
    for (int kind : KINDS)
        for (int npg = 0; npg <= MOST_NPG; ++npg) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " npg " + std::to_string(npg));
            const ElementKindRow& row = *element_kind(kind);
            const ElementRule& R = rule_of(row, npg);
            ASSERT_EQ(R.points, row.points(npg));
            if (R.points == 0) continue;
            double s = 0.0;
            for (int p = 0; p < R.points; ++p) s += R.WP[p];
            EXPECT_NEAR(s, row.corners == 3 ? 0.5 : 4.0, 1e-13);
            if (!row.npg_rule) continue;
            ASSERT_EQ(R.points, npg * npg);
            for (int p = 0; p < R.points; ++p) {
                EXPECT_EQ(R.XIP[p], R.XG[p / npg]) << "xi index outer";
                EXPECT_EQ(R.ETAP[p], R.XG[p % npg]) << "eta index inner";
                EXPECT_EQ(R.WP[p], R.WG[p % npg] * R.WG[p / npg]);
            }
        }
    const ElementRule& T = rule_of(*element_kind(TRIANGLE6), 0);
    const double fact[] = {1, 1, 2, 6, 24, 120, 720};
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; i + j <= 4; ++j) {
            double s = 0.0;
            for (int p = 0; p < 6; ++p) s += T.WP[p] * std::pow(T.XIP[p], i) * std::pow(T.ETAP[p], j);
            EXPECT_NEAR(s, fact[i] * fact[j] / fact[i + j + 2], 1e-16) << "xi^" << i << " eta^" << j;
        }
    EXPECT_LT(T.XIP[0] + T.ETAP[0], 0.2);
    EXPECT_GT(T.XIP[1], 0.8);
    EXPECT_GT(T.ETAP[2], 0.8);
}

// On an element that is an affine image x = c + A xi of its reference
// element, the points lie at the images of the rule's natural coordinates
// (the triangle's one point at its centroid); numbered counter-clockwise it
// is not folded, its nodes' order reversed (the corners after the first,
// then the mid-side nodes) it is.
TEST(ElementKinds, PositionsAndFoldedElements) {
    const double c[2] = {3.0, -1.0}, A[2][2] = {{2.0, 0.5}, {-0.3, 1.5}};
    for (int kind : KINDS)
        for (int npg : {1, 2, 3}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " npg " + std::to_string(npg));
            const ElementKindRow& row = *element_kind(kind);
            const ElementRule& R = rule_of(row, npg);
            std::vector<std::array<double, 2>> nodes = natural_nodes(kind);
            ElementGeometry G;
            G.nodes = kind;
            auto map = [&](double xi, double eta, int d) { return c[d] + A[d][0] * xi + A[d][1] * eta; };
            for (int k = 1; k <= kind; ++k) {
                G.X[k] = map(nodes[k - 1][0], nodes[k - 1][1], 0);
                G.Y[k] = map(nodes[k - 1][0], nodes[k - 1][1], 1);
            }
            ElementWork W;
            for (int p = 1; p <= R.points; ++p) {
                double X, Y;
                row.position(G, R, p, W, X, Y);
                EXPECT_NEAR(X, map(R.XIP[p - 1], R.ETAP[p - 1], 0), 1e-14) << "point " << p;
                EXPECT_NEAR(Y, map(R.XIP[p - 1], R.ETAP[p - 1], 1), 1e-14) << "point " << p;
            }
            EXPECT_FALSE(row.folded(G, R, W));
            ElementGeometry F = G;
            int n = row.corners;
            for (int k = 2; k <= n; ++k) {
                F.X[k] = G.X[n + 2 - k];
                F.Y[k] = G.Y[n + 2 - k];
            }
            for (int k = 1; k <= (row.mid_side_nodes() ? n : 0); ++k) {
                F.X[n + k] = G.X[2 * n + 1 - k];
                F.Y[n + k] = G.Y[2 * n + 1 - k];
            }
            EXPECT_TRUE(row.folded(F, R, W));
        }
}

}  // namespace
