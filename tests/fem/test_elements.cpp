// Material law, triangle, Gauss-Legendre rule and quadrilateral against known values.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/gauss.hpp"
#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/triangle.hpp"

using namespace planefe;

namespace {

// A model with the given nodes and one element over them, material 1, with
// the element's work area (DMAT built) and results.
struct One {
    Model M;
    ElementWork W;
    Results R;
};

One one_element(std::vector<std::array<double, 3>> xyz, int antype, double E, double nu, double thick,
                int npg = 2) {
    One o;
    Model& M = o.M;
    M.NNODES = static_cast<int>(xyz.size());
    M.size_node_tables();
    for (int n = 1; n <= M.NNODES; ++n)
        for (int k = 1; k <= 3; ++k) M.COORD(k, n) = xyz[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)];
    M.NELEMS = 1;
    M.size_element_tables();
    for (int k = 1; k <= M.NNODES; ++k) M.CONNEC(k, 1) = k;
    M.ELTYPE(1) = M.NNODES;
    M.ELMAT(1) = 1;
    M.NPGAUSS(1) = npg;
    M.ANTYPE(1) = antype;
    M.PROPS(1, 1) = E;
    M.PROPS(2, 1) = nu;
    M.PROPS(4, 1) = thick;
    MATERIAL_D(antype, E, nu, o.W);
    o.R.start(1);
    return o;
}

const double PI = std::acos(-1.0);

}  // namespace

TEST(Material, MatricesOfTheThreeLaws) {
    struct Case {
        int type;
        double E, nu;
        double d11, d12, d33, d44;
    };
    const Case cases[] = {
        {1, 1, 0.25, 1.0 / 0.9375, 0.25 / 0.9375, 0.4, 0},
        {2, 1, 0.25, 1.2, 0.4, 0.4, 0},
        {3, 1, 0.25, 1.2, 0.4, 0.4, 1.2},
        {1, 91, 0.3, 100, 30, 35, 0},
        {2, 91, 0.3, 122.5, 52.5, 35, 0},
        {3, 91, 0.3, 122.5, 52.5, 35, 122.5},
        {1, 7, 0, 7, 0, 3.5, 0},
        {2, 7, 0, 7, 0, 3.5, 0},
        {3, 7, 0, 7, 0, 3.5, 7},
        {9, 91, 0.3, 100, 30, 35, 0},  // any other code is plane stress
    };
    for (const Case& c : cases) {
        ElementWork M;
        MATERIAL_D(c.type, c.E, c.nu, M);
        EXPECT_NEAR(M.DMAT(1, 1), c.d11, 1e-12 * c.E) << c.type;
        EXPECT_NEAR(M.DMAT(2, 2), c.d11, 1e-12 * c.E);
        EXPECT_NEAR(M.DMAT(1, 2), c.d12, 1e-12 * c.E);
        EXPECT_NEAR(M.DMAT(2, 1), c.d12, 1e-12 * c.E);
        EXPECT_NEAR(M.DMAT(3, 3), c.d33, 1e-12 * c.E);
        EXPECT_EQ(M.DMAT(1, 3), 0.0);
        if (c.type == 3) {
            EXPECT_NEAR(M.DMAT(4, 4), c.d44, 1e-12 * c.E);
            EXPECT_NEAR(M.DMAT(1, 4), c.d12, 1e-12 * c.E);
            EXPECT_NEAR(M.DMAT(4, 2), c.d12, 1e-12 * c.E);
        }
    }
}

TEST(Material, PlaneLawsLeaveRowAndColumnFourAlone) {
    ElementWork M;
    MATERIAL_D(3, 91, 0.3, M);
    Small<4, 4> axi = M.DMAT;
    MATERIAL_D(1, 1, 0, M);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(M.DMAT(4, k), axi(4, k));
        EXPECT_EQ(M.DMAT(k, 4), axi(k, 4));
    }
    EXPECT_EQ(M.DMAT(1, 1), 1.0);
    EXPECT_EQ(M.DMAT(1, 2), 0.0);
}

TEST(Triangle, UnitTriangle) {
    One M = one_element({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, 1, 0, 1);
    EXPECT_FALSE(TRIANGLE_KE(M.M, 1, M.W, M.R));
    EXPECT_EQ(M.R.AREA(1), 0.5);
    EXPECT_EQ(M.R.VOLUME(1), 0.5);
    const double B[3][6] = {{-1, 0, 1, 0, 0, 0}, {0, -1, 0, 0, 0, 1}, {-1, -1, 0, 1, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(M.W.BMAT(r + 1, q + 1), B[r][q]) << r << q;
    const double K1[6] = {0.75, 0.25, -0.5, -0.25, -0.25, 0};
    for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(M.W.KE(1, q + 1), K1[q]);
    EXPECT_DOUBLE_EQ(M.W.KE(6, 6), 0.5);
    EXPECT_EQ(M.W.KE(7, 7), 0.0);
    EXPECT_EQ(M.R.BSTREAM.data.size(), 18u);
    EXPECT_EQ(M.R.DBSTREAM.data.size(), 18u);
}

TEST(Triangle, ClockwiseReversesTheOperatorsOnly) {
    One M = one_element({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 1, 1, 0, 1);
    EXPECT_TRUE(TRIANGLE_KE(M.M, 1, M.W, M.R));
    EXPECT_EQ(M.R.AREA(1), 0.5);
    const double B[3][6] = {{1, 0, 0, 0, -1, 0}, {0, 1, 0, -1, 0, 0}, {1, 1, -1, 0, 0, -1}};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(M.W.BMAT(r + 1, q + 1), B[r][q]);
    EXPECT_DOUBLE_EQ(M.W.KE(1, 1), 0.75);
}

TEST(Triangle, AxisymmetricRing) {
    One M = one_element({{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, 3, 1, 0, 1);
    TRIANGLE_KE(M.M, 1, M.W, M.R);
    EXPECT_NEAR(M.R.VOLUME(1), 4 * PI / 3, 1e-14);
    for (int q : {1, 3, 5}) EXPECT_NEAR(M.W.BMAT(4, q), 0.25, 1e-15);
    for (int q : {2, 4, 6}) EXPECT_EQ(M.W.BMAT(4, q), 0.0);
    EXPECT_EQ(M.R.BSTREAM.data.size(), 24u);
}

TEST(Triangle, PlaneStrainAndSpatialArea) {
    One M = one_element({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, 2, 1, 0.2, 5);
    TRIANGLE_KE(M.M, 1, M.W, M.R);
    EXPECT_EQ(M.R.VOLUME(1), M.R.AREA(1));
    One S = one_element({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, 1, 1, 0, 1);
    TRIANGLE_KE(S.M, 1, S.W, S.R);
    EXPECT_NEAR(S.R.AREA(1), std::sqrt(2.0) / 2, 1e-15);
    // The operator takes the x-y differences over twice the spatial area.
    EXPECT_DOUBLE_EQ(S.W.BMAT(1, 1), -1.0 / (2 * S.R.AREA(1)));
}

TEST(Gauss, KnownRules) {
    double x[16], w[16];
    GAUSS_LEGENDRE(-1, 1, x, w, 1);
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(w[0], 2.0);
    GAUSS_LEGENDRE(-1, 1, x, w, 2);
    EXPECT_NEAR(x[0], -0.5773502691896257, 1e-15);
    EXPECT_NEAR(x[1], 0.5773502691896257, 1e-15);
    EXPECT_NEAR(w[0], 1, 1e-14);
    GAUSS_LEGENDRE(-1, 1, x, w, 3);
    EXPECT_NEAR(x[0], -0.7745966692414834, 1e-15);
    EXPECT_NEAR(x[1], 0.0, 1e-15);
    EXPECT_NEAR(w[0], 5.0 / 9, 1e-14);
    EXPECT_NEAR(w[1], 8.0 / 9, 1e-14);
    GAUSS_LEGENDRE(-1, 1, x, w, 4);
    EXPECT_NEAR(x[0], -0.8611363115940526, 1e-15);
    EXPECT_NEAR(x[1], -0.3399810435848563, 1e-15);
    EXPECT_NEAR(w[0], 0.3478548451374, 1e-12);
    EXPECT_NEAR(w[1], 0.6521451548625, 1e-12);
    GAUSS_LEGENDRE(0, 2, x, w, 2);
    EXPECT_NEAR(x[0], 1 - 0.5773502691896257, 1e-15);
    EXPECT_NEAR(w[1], 1, 1e-14);
}

TEST(Gauss, EveryRuleUpToSixteen) {
    for (int n = 1; n <= 16; ++n) {
        double x[16], w[16];
        GAUSS_LEGENDRE(-1, 1, x, w, n);
        double sum = 0, moment2 = 0;
        for (int k = 0; k < n; ++k) {
            sum += w[k];
            moment2 += w[k] * x[k] * x[k];
            if (2 * k + 1 == n) {
                EXPECT_NEAR(x[k], 0.0, 1e-30) << n;  // the middle root, from the last Newton step
            } else {
                EXPECT_EQ(x[n - 1 - k], -x[k]) << n;
            }
            EXPECT_EQ(w[n - 1 - k], w[k]) << n;
            if (k > 0) {
                EXPECT_LT(x[k - 1], x[k]);
            }
        }
        EXPECT_NEAR(sum, 2.0, 1e-13) << n;
        if (n >= 2) {
            EXPECT_NEAR(moment2, 2.0 / 3, 1e-13) << n;
        }
    }
    double x[16] = {5}, w[16] = {6};
    GAUSS_LEGENDRE(-1, 1, x, w, 0);
    EXPECT_EQ(x[0], 5.0);
    EXPECT_EQ(w[0], 6.0);
}

TEST(Quad, UnitSquare) {
    One M = one_element({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 1, 0, 1, 2);
    EXPECT_FALSE(QUAD_KE(M.M, 1, M.W, M.R));
    EXPECT_NEAR(M.R.AREA(1), 1, 1e-14);
    EXPECT_NEAR(M.R.VOLUME(1), 1, 1e-14);
    const double K1[8] = {0.5, 0.125, -0.25, -0.125, -0.25, -0.125, 0, 0.125};
    for (int q = 0; q < 8; ++q) EXPECT_NEAR(M.W.KE(1, q + 1), K1[q], 1e-14) << q;
    EXPECT_EQ(M.R.BSTREAM.data.size(), 4u * 24);

    One One = one_element({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 1, 0, 1, 1);
    QUAD_KE(One.M, 1, One.W, One.R);
    EXPECT_NEAR(One.R.AREA(1), 1, 1e-14);
    const double K1one[8] = {0.375, 0.125, -0.125, -0.125, -0.375, -0.125, 0.125, 0.125};
    for (int q = 0; q < 8; ++q) EXPECT_NEAR(One.W.KE(1, q + 1), K1one[q], 1e-14) << q;
}

TEST(Quad, AxisymmetricClockwiseAndEmptyRules) {
    One A = one_element({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, 3, 1, 0, 1, 2);
    QUAD_KE(A.M, 1, A.W, A.R);
    EXPECT_NEAR(A.R.AREA(1), 1, 1e-14);
    EXPECT_NEAR(A.R.VOLUME(1), 3 * PI, 1e-13);
    EXPECT_EQ(A.R.BSTREAM.data.size(), 4u * 32);

    One C = one_element({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 1, 1, 0, 1, 2);
    EXPECT_TRUE(QUAD_KE(C.M, 1, C.W, C.R));
    EXPECT_NEAR(C.R.AREA(1), -1, 1e-14);
    EXPECT_NEAR(C.W.KE(1, 1), -0.5, 1e-14);

    One Z = one_element({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, 1, 0, 3, 0);
    EXPECT_FALSE(QUAD_KE(Z.M, 1, Z.W, Z.R));
    EXPECT_EQ(Z.R.AREA(1), 0.0);
    EXPECT_TRUE(Z.R.BSTREAM.data.empty());
    for (double k : Z.W.KE.a) EXPECT_EQ(k, 0.0);
}

TEST(Quad, RecordsFollowThePointOrder) {
    // With n = 3 the k-th record belongs to (xi, eta) with eta running fastest:
    // the shape derivative d N1/dx = -(1 - eta)/4 / (1/2) on a 2 x 2 square.
    One M = one_element({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 1, 1, 0, 1, 3);
    QUAD_KE(M.M, 1, M.W, M.R);
    const double a = 0.7745966692414834;
    const double etas[9] = {-a, 0, a, -a, 0, a, -a, 0, a};
    ASSERT_EQ(M.R.BSTREAM.data.size(), 9u * 24);
    for (int p = 0; p < 9; ++p)
        EXPECT_NEAR(M.R.BSTREAM.data[static_cast<std::size_t>(p) * 24], -(1 - etas[p]) / 4, 1e-15) << p;
    EXPECT_NEAR(M.R.AREA(1), 4, 1e-13);
}
