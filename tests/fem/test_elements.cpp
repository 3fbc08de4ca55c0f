// Material law, triangle, Gauss-Legendre rule and quadrilateral against known values.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/element_kinds.hpp"
#include "fem/gauss.hpp"
#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/triangle.hpp"

using namespace planefe;

namespace {

// One element over the given nodes, alone: its geometry, its material with
// DMAT built in its work area, and the rule of its kind.
struct One {
    ElementGeometry G;
    ElementMaterial mat;
    ElementRule rule;
    ElementWork W;
};

// The node count doubles as the element kind, so three points give the triangle and four the
// quadrilateral. Points arrive numbered from 0 and are stored from 1, as the element routines
// index them. DMAT has to be in the work area before TRIANGLE_KE or QUAD_KE runs on it.
One one_element(std::vector<std::array<double, 3>> xyz, int antype, double E, double nu, double thick,
                int npg = 2) {
    One o;
    o.G.nodes = static_cast<int>(xyz.size());
    for (int k = 1; k <= o.G.nodes; ++k) {
        o.G.X[k] = xyz[static_cast<std::size_t>(k - 1)][0];
        o.G.Y[k] = xyz[static_cast<std::size_t>(k - 1)][1];
        o.G.Z[k] = xyz[static_cast<std::size_t>(k - 1)][2];
    }
    o.mat = {antype, E, nu, thick};
    o.rule = rule_of(*element_kind(o.G.nodes), npg);
    MATERIAL_D(antype, E, nu, o.W);
    return o;
}

// The record pair of point p holds rows 1..nstr of BMAT and DBMAT (those of
// the last point the routine formed) row by row, nedof values each.
void expect_records(const One& o, int p, int nstr, int nedof) {
    // Records start a fixed RECORD values apart whatever the element, while the rows inside one
    // are packed by nedof: with nedof = 6, row 2 column 1 sits at offset 6. The comparison is
    // exact, and p must be the last point formed because BMAT and DBMAT keep only that one.
    const double* b = o.W.BREC + (p - 1) * ElementWork::RECORD;
    const double* db = o.W.DBREC + (p - 1) * ElementWork::RECORD;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) {
            EXPECT_EQ(b[(r - 1) * nedof + q - 1], o.W.BMAT(r, q)) << r << " " << q;
            EXPECT_EQ(db[(r - 1) * nedof + q - 1], o.W.DBMAT(r, q)) << r << " " << q;
        }
}

const double PI = std::acos(-1.0);

}  // namespace

TEST(Material, MatricesOfTheThreeLaws) {
    struct Case {
        int type;
        double E, nu;
        double d11, d12, d33, d44;
    };
    // With E = 91 and nu = 0.3, plane stress gives d11 = 91 / (1 - 0.09) = 100 and d12 = 0.3 * 100
    // = 30; plane strain gives d11 = 91 * 0.7 / (1.3 * 0.4) = 122.5. The shear term is 91 / 2.6 =
    // 35 in every law. The nu = 0 rows show the coupling d12 vanishing.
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
        // Row and column 4 are checked for the axisymmetric law alone, since the plane laws do not
        // write them.
        if (c.type == 3) {
            EXPECT_NEAR(M.DMAT(4, 4), c.d44, 1e-12 * c.E);
            EXPECT_NEAR(M.DMAT(1, 4), c.d12, 1e-12 * c.E);
            EXPECT_NEAR(M.DMAT(4, 2), c.d12, 1e-12 * c.E);
        }
    }
}

// A work area reused after an axisymmetric material still holds that material's fourth row and
// column, so they mean something only when the last law built was type 3. The second call uses
// another E and nu so that the plane block visibly changes while the rest stays.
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
    ElementSizes S = TRIANGLE_KE(M.G, M.mat, M.W);
    EXPECT_FALSE(TRIANGLE_CLOCKWISE(M.G));
    EXPECT_EQ(S.AREA, 0.5);
    EXPECT_EQ(S.VOLUME, 0.5);
    const double B[3][6] = {{-1, 0, 1, 0, 0, 0}, {0, -1, 0, 0, 0, 1}, {-1, -1, 0, 1, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(M.W.BMAT(r + 1, q + 1), B[r][q]) << r << q;
    // Here D is diag(1, 1, 0.5) and area times thickness is 0.5, so KE(1,1) = 0.5 * (1 * 1 + 0.5 *
    // 1) = 0.75.
    const double K1[6] = {0.75, 0.25, -0.5, -0.25, -0.25, 0};
    for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(M.W.KE(1, q + 1), K1[q]);
    EXPECT_DOUBLE_EQ(M.W.KE(6, 6), 0.5);
    // A triangle has six degrees of freedom; entries past them stay zero.
    EXPECT_EQ(M.W.KE(7, 7), 0.0);
    // The triangle keeps its single point although npg is 2 here.
    EXPECT_EQ(M.rule.points, 1);
    expect_records(M, 1, 3, 6);
}

// Swapping nodes 2 and 3 flips the sign of every entry of BMAT, but the area stays positive. The
// stiffness holds BMAT twice, so the signs cancel and KE(1,1) is 0.75 as before.
TEST(Triangle, ClockwiseReversesTheOperatorsOnly) {
    One M = one_element({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 1, 1, 0, 1);
    EXPECT_EQ(TRIANGLE_KE(M.G, M.mat, M.W).AREA, 0.5);
    EXPECT_TRUE(TRIANGLE_CLOCKWISE(M.G));
    const double B[3][6] = {{1, 0, 0, 0, -1, 0}, {0, 1, 0, -1, 0, 0}, {1, 1, -1, 0, 0, -1}};
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(M.W.BMAT(r + 1, q + 1), B[r][q]);
    EXPECT_DOUBLE_EQ(M.W.KE(1, 1), 0.75);
}

TEST(Triangle, AxisymmetricRing) {
    One M = one_element({{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, 3, 1, 0, 1);
    // The ring's volume is 2 pi times the centroid radius 4/3 times the area 1/2. The hoop row is
    // N / r at the centroid, (1/3) / (4/3) = 0.25, and only the radial displacements enter it.
    EXPECT_NEAR(TRIANGLE_KE(M.G, M.mat, M.W).VOLUME, 4 * PI / 3, 1e-14);
    for (int q : {1, 3, 5}) EXPECT_NEAR(M.W.BMAT(4, q), 0.25, 1e-15);
    for (int q : {2, 4, 6}) EXPECT_EQ(M.W.BMAT(4, q), 0.0);
    expect_records(M, 1, 4, 6);
}

TEST(Triangle, PlaneStrainAndSpatialArea) {
    One M = one_element({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, 2, 1, 0.2, 5);
    ElementSizes strain = TRIANGLE_KE(M.G, M.mat, M.W);
    // The thickness of 5 does not enter the volume in plane strain.
    EXPECT_EQ(strain.VOLUME, strain.AREA);
    One S = one_element({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, 1, 1, 0, 1);
    ElementSizes spatial = TRIANGLE_KE(S.G, S.mat, S.W);
    EXPECT_NEAR(spatial.AREA, std::sqrt(2.0) / 2, 1e-15);
    // The operator takes the x-y differences over twice the spatial area.
    EXPECT_DOUBLE_EQ(S.W.BMAT(1, 1), -1.0 / (2 * spatial.AREA));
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
    // On [0, 2] the points shift to the midpoint 1; the half-length is still 1, so the weights do
    // not change.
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
            // The middle point of an odd rule (k = 2 for n = 5) is its own mirror image and may be
            // a tiny nonzero number, so the exact mirror check would fail on it.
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
        // One point at 0 gives a second moment of 0, not 2/3, so the check starts at two points.
        if (n >= 2) {
            EXPECT_NEAR(moment2, 2.0 / 3, 1e-13) << n;
        }
    }
    // A rule of no points leaves both arrays untouched.
    double x[16] = {5}, w[16] = {6};
    GAUSS_LEGENDRE(-1, 1, x, w, 0);
    EXPECT_EQ(x[0], 5.0);
    EXPECT_EQ(w[0], 6.0);
}

TEST(Quad, UnitSquare) {
    One M = one_element({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 1, 0, 1, 2);
    ElementSizes S = QUAD_KE(M.G, M.mat, M.rule, M.W);
    EXPECT_FALSE(element_kind(QUAD)->folded(M.G, M.rule, M.W));
    EXPECT_NEAR(S.AREA, 1, 1e-14);
    EXPECT_NEAR(S.VOLUME, 1, 1e-14);
    // KE(1,1) is the integral of (dN1/dx)^2 + 0.5 (dN1/dy)^2, 1/3 + 1/6 = 0.5, which two points
    // per direction integrate exactly. The single point below sees only the centre slopes of -1/2
    // and gives 0.25 + 0.125 = 0.375.
    const double K1[8] = {0.5, 0.125, -0.25, -0.125, -0.25, -0.125, 0, 0.125};
    for (int q = 0; q < 8; ++q) EXPECT_NEAR(M.W.KE(1, q + 1), K1[q], 1e-14) << q;
    EXPECT_EQ(M.rule.points, 4);
    expect_records(M, 4, 3, 8);

    One One = one_element({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 1, 0, 1, 1);
    EXPECT_NEAR(QUAD_KE(One.G, One.mat, One.rule, One.W).AREA, 1, 1e-14);
    const double K1one[8] = {0.375, 0.125, -0.125, -0.125, -0.375, -0.125, 0.125, 0.125};
    for (int q = 0; q < 8; ++q) EXPECT_NEAR(One.W.KE(1, q + 1), K1one[q], 1e-14) << q;
}

TEST(Quad, AxisymmetricClockwiseAndEmptyRules) {
    One A = one_element({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, 3, 1, 0, 1, 2);
    ElementSizes axi = QUAD_KE(A.G, A.mat, A.rule, A.W);
    EXPECT_NEAR(axi.AREA, 1, 1e-14);
    // 2 pi times the mean radius 1.5 times the area 1.
    EXPECT_NEAR(axi.VOLUME, 3 * PI, 1e-13);
    expect_records(A, 4, 4, 8);

    One C = one_element({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 1, 1, 0, 1, 2);
    // Unlike the triangle's, this area is signed: the negative Jacobian determinant weights each
    // point, so the stiffness changes sign too.
    EXPECT_NEAR(QUAD_KE(C.G, C.mat, C.rule, C.W).AREA, -1, 1e-14);
    EXPECT_TRUE(element_kind(QUAD)->folded(C.G, C.rule, C.W));
    EXPECT_NEAR(C.W.KE(1, 1), -0.5, 1e-14);

    // With npg = 0 there is no point to sum over or to find folded, and the whole KE storage must
    // read zero.
    One Z = one_element({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, 1, 0, 3, 0);
    EXPECT_EQ(QUAD_KE(Z.G, Z.mat, Z.rule, Z.W).AREA, 0.0);
    EXPECT_FALSE(element_kind(QUAD)->folded(Z.G, Z.rule, Z.W));
    EXPECT_EQ(Z.rule.points, 0);
    for (double k : Z.W.KE.a) EXPECT_EQ(k, 0.0);
}

TEST(Quad, RecordsFollowThePointOrder) {
    // With n = 3 the k-th record belongs to (xi, eta) with eta running fastest:
    // the shape derivative d N1/dx = -(1 - eta)/4 / (1/2) on a 2 x 2 square.
    One M = one_element({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 1, 1, 0, 1, 3);
    EXPECT_NEAR(QUAD_KE(M.G, M.mat, M.rule, M.W).AREA, 4, 1e-13);
    const double a = 0.7745966692414834;
    // The first record expects -(1 + 0.7746) / 4 = -0.4436. The derivative does not depend on xi,
    // so the values repeat every three records; with xi fastest they would come in runs of three
    // equal ones.
    const double etas[9] = {-a, 0, a, -a, 0, a, -a, 0, a};
    ASSERT_EQ(M.rule.points, 9);
    for (int p = 0; p < 9; ++p) EXPECT_NEAR(M.W.BREC[p * ElementWork::RECORD], -(1 - etas[p]) / 4, 1e-15) << p;
}
