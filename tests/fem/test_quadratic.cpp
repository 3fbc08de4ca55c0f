// The quadratic elements against mechanics (their shape functions and rules
// are checked with the other kinds' in test_element_kinds): consistent nodal
// weights, the constant-stress patch of distorted elements with curved
// edges, pure bending, Cook's membrane, the thick cylinder and the plate
// with a hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fem/loads.hpp"
#include "fem/element_kinds.hpp"
#include "support/store.hpp"

using namespace planefe;
using support::Block;
using support::fill;
using support::Material;
using support::Mesh;
using support::quadratic_block;

namespace {

const double PI = std::acos(-1.0);

// The natural coordinates of the nodes of each kind, node 1 first.
std::vector<std::array<double, 2>> natural_nodes(int kind) {
    if (kind == TRIANGLE6) return {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
    std::vector<std::array<double, 2>> q = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    if (kind == QUAD9) q.push_back({0, 0});
    return q;
}

// ------------------------------------------------------------ nodal weights

struct WeightCase {
    int kind;
    int antype;
    std::vector<double> share;  // of the element's volume, node by node
};

// A rectangle 2 x 3 at x = 1..3 (the radius in axisymmetry) under gravity:
// the nodal loads are the consistent weights (the integral of each shape
// function times the thickness factor) times the density and the
// acceleration. In plane stress the eight-node element's corners carry
// -1/12 of the weight each and its mid-sides 1/3; the nine-node element
// 1/36, 1/9 and 4/9; the six-node triangles nothing at the corners. In
// axisymmetry the outer nodes carry more.
TEST(QuadraticLoads, InertialLoadByConsistentNodalWeights) {
    const double c = -1.0 / 12.0, m = 1.0 / 3.0;
    const WeightCase cases[] = {
        {QUAD8, 1, {c, c, c, c, m, m, m, m}},
        {QUAD9, 2, {1.0 / 36, 1.0 / 36, 1.0 / 36, 1.0 / 36, 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9, 4.0 / 9}},
        {TRIANGLE6, 1, {0, 0, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3}},
        // The integrals of N r over the ring 1 <= r <= 3, over that of r.
        {QUAD8, 3, {-7.0 / 72, -5.0 / 72, -5.0 / 72, -7.0 / 72, 1.0 / 3, 7.0 / 18, 1.0 / 3, 5.0 / 18}},
    };
    for (const WeightCase& wc : cases) {
        SCOPED_TRACE("kind " + std::to_string(wc.kind) + " type " + std::to_string(wc.antype));
        Mesh mesh;
        auto rect = [](double s, double t) { return std::array<double, 2>{1.0 + 2.0 * s, 3.0 * t}; };
        for (const auto& p : natural_nodes(wc.kind)) {
            double s = wc.kind == TRIANGLE6 ? p[0] : (p[0] + 1) / 2, t = wc.kind == TRIANGLE6 ? p[1] : (p[1] + 1) / 2;
            mesh.xy.push_back(rect(s, t));
        }
        std::vector<int> nodes;
        for (int k = 1; k <= wc.kind; ++k) nodes.push_back(k);
        mesh.elems.push_back({nodes, 3});
        Problem P;
        fill(P.M, mesh, {wc.antype, 1000.0, 0.25, 0.5});
        P.M.PROPS(3, 1) = 7.0;   // density
        P.M.GX = 0.0;
        P.M.GY = -9.0;
        EXPECT_EQ(support::assemble(P), "");
        LOAD_VECTOR(P.M, case_loads(P.M, 0), P.R, P.K->rhs(0));
        double area = wc.kind == TRIANGLE6 ? 3.0 : 6.0;
        double factor = wc.antype == 1 ? 0.5 : wc.antype == 2 ? 1.0 : 2 * PI * 2.0;
        double volume = wc.antype == 3 && wc.kind != TRIANGLE6 ? PI * (9.0 - 1.0) * 3.0 : area * factor;
        EXPECT_NEAR(P.R.AREA(1), area, 1e-13);
        EXPECT_NEAR(P.R.VOLUME(1), volume, 1e-12 * volume);
        double sum = 0.0;
        for (int k = 1; k <= wc.kind; ++k) {
            sum += P.R.VSHARE(k, 1);
            EXPECT_NEAR(P.R.VSHARE(k, 1), wc.share[static_cast<std::size_t>(k - 1)] * volume, 1e-13 * volume)
                << "node " << k;
            EXPECT_EQ(P.K->F(2 * k - 1), 0.0);
            EXPECT_EQ(P.K->F(2 * k), P.R.VSHARE(k, 1) * -9.0 * 7.0) << "node " << k;
        }
        EXPECT_NEAR(sum, volume, 1e-13 * volume);
    }
}

// ------------------------------------------------------------ warnings

// A quadratic element numbered clockwise, or with a mid-side node pushed
// across the element, has det J not positive at some point: the warning
// names it; a sound one gives none.
TEST(QuadraticWarnings, NonPositiveJacobianIsNamed) {
    const std::string quad = "has det J not positive at a Gauss point (clockwise or distorted)\n";
    const std::string tri = "has det J not positive at an integration point (clockwise or distorted)\n";
    struct Case {
        std::vector<std::array<double, 2>> xy;
        std::vector<int> nodes;
        std::string warning;
    };
    const std::vector<std::array<double, 2>> sq = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
    std::vector<std::array<double, 2>> pushed = sq;
    pushed[4] = {1.0, 2.6};  // the mid-side node of edge 1-2 beyond the opposite corner or edge
    const Case cases[] = {
        {sq, {1, 2, 3, 4, 5, 6, 7, 8}, ""},
        {sq, {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
        {sq, {1, 4, 3, 2, 8, 7, 6, 5}, "warning: quadrilateral 1 " + quad},
        {sq, {1, 4, 3, 2, 8, 7, 6, 5, 9}, "warning: quadrilateral 1 " + quad},
        {pushed, {1, 2, 3, 4, 5, 6, 7, 8}, "warning: quadrilateral 1 " + quad},
        {sq, {1, 2, 3, 5, 6, 9}, ""},
        {sq, {1, 3, 2, 9, 6, 5}, "warning: triangle 1 " + tri},
        {pushed, {1, 2, 3, 5, 6, 9}, "warning: triangle 1 " + tri},
    };
    for (const Case& c : cases) {
        Mesh mesh{c.xy, {{c.nodes, 3}}};
        Problem P;
        fill(P.M, mesh, {1, 1000.0, 0.3, 1.0});
        EXPECT_EQ(support::assemble(P), c.warning) << c.nodes.size() << " nodes";
    }
}

// ------------------------------------------------------------ patch test

struct PatchCase {
    const char* name;
    int kind;  // 0: cells of all three kinds
    int npg;
    Material mat;
    double x0;
    // Linear displacement field u = u0 + ux x + uy y, v = v0 + vx x + vy y.
    double u0, ux, uy, v0, vx, vy;
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

// A 4 x 3 patch of cells of width and height 1 starting at x = x0, every
// inner node (mid-side nodes included) moved off the grid, so that the
// elements are distorted and their inner edges curved; the outer edges stay
// straight, with their mid-side nodes off their middles.
Block curved_patch(const PatchCase& c) {
    auto kind_of = [&](int i, int j) -> int {
        if (c.kind) return c.kind;
        int k = (i + 2 * j) % 3;
        return k == 0 ? QUAD8 : k == 1 ? QUAD9 : TRIANGLE6;
    };
    auto map = [&](double s, double t) {
        double x = 4.0 * s, y = 3.0 * t;
        bool in_s = s > 0.0 && s < 1.0, in_t = t > 0.0 && t < 1.0;
        double dx = 0.09 * std::sin(11.0 * x + 7.0 * y), dy = 0.08 * std::cos(5.0 * x + 13.0 * y);
        if (in_s) x += dx;
        if (in_t && in_s) y += dy;
        if (in_t && !in_s) y += 0.5 * dy;
        return std::array<double, 2>{c.x0 + x, y};
    };
    return quadratic_block(4, 3, kind_of, c.npg, map);
}

// The strain and stress of the field, from Hooke's law.
void exact_state(const PatchCase& c, double eps[4], double sig[4]) {
    double E = c.mat.E, nu = c.mat.nu;
    double ex = c.ux, ey = c.vy, g = c.uy + c.vx;
    double G = E / (2.0 * (1.0 + nu));
    double lam = E * nu / ((1.0 + nu) * (1.0 - 2.0 * nu));
    double ez = c.mat.antype == 1 ? -nu / (1.0 - nu) * (ex + ey) : c.mat.antype == 2 ? 0.0 : ex;
    double tr = ex + ey + ez;
    if (c.mat.antype == 1) lam = E * nu / (1.0 - nu * nu), tr = ex + ey;
    eps[0] = ex, eps[1] = ey, eps[2] = g, eps[3] = ez;
    sig[0] = lam * tr + 2.0 * G * ex, sig[1] = lam * tr + 2.0 * G * ey, sig[2] = G * g;
    sig[3] = c.mat.antype == 1 ? 0.0 : lam * tr + 2.0 * G * ez;
}

class QuadraticPatch : public ::testing::TestWithParam<PatchCase> {};

// The boundary nodes follow a linear field; the inner nodes must find it and
// every integration point carry its constant strain and stress, to rounding.
TEST_P(QuadraticPatch, ReproducesConstantStrainAndStress) {
    const PatchCase& c = GetParam();
    Block b = curved_patch(c);
    Problem P;
    Model& M = P.M;
    fill(M, b.mesh, c.mat);
    for (int j = 0; j <= 2 * b.ny; ++j)
        for (int i = 0; i <= 2 * b.nx; ++i) {
            int n = b.node(i, j);
            if (n == 0 || (i > 0 && i < 2 * b.nx && j > 0 && j < 2 * b.ny)) continue;
            double x = M.COORD(1, n), y = M.COORD(2, n);
            M.UBAR(1, n) = c.u0 + c.ux * x + c.uy * y;
            M.UBAR(2, n) = c.v0 + c.vx * x + c.vy * y;
        }
    EXPECT_EQ(support::solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);
    double umax = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        double x = M.COORD(1, n), y = M.COORD(2, n);
        umax = std::max({umax, std::fabs(c.u0 + c.ux * x + c.uy * y), std::fabs(c.v0 + c.vx * x + c.vy * y)});
    }
    for (int n = 1; n <= M.NNODES; ++n) {
        double x = M.COORD(1, n), y = M.COORD(2, n);
        EXPECT_NEAR(P.K->F(2 * n - 1), c.u0 + c.ux * x + c.uy * y, 1e-11 * umax) << "node " << n;
        EXPECT_NEAR(P.K->F(2 * n), c.v0 + c.vx * x + c.vy * y, 1e-11 * umax) << "node " << n;
    }
    double eps[4], sig[4], es = 0.0, ss = 0.0;
    exact_state(c, eps, sig);
    for (int k = 0; k < 4; ++k) es = std::max(es, std::fabs(eps[k])), ss = std::max(ss, std::fabs(sig[k]));
    GAUSS_POINT_RESULTS(M, P.K->rhs(0), nullptr, P.W, P.R);
    for (int e = 1; e <= M.NELEMS; ++e) {
        ASSERT_EQ(points_of(M, e), M.ELTYPE(e) == TRIANGLE6 ? 6 : c.npg * c.npg);
        for (int p = 1; p <= points_of(M, e); ++p)
            for (int k = 1; k <= 4; ++k) {
                EXPECT_NEAR(P.R.EPSV(k, p, e), eps[k - 1], 1e-10 * es) << "element " << e << " point " << p;
                EXPECT_NEAR(P.R.SIGV(k, p, e), sig[k - 1], 1e-10 * ss) << "element " << e << " point " << p;
            }
    }
}

// In axisymmetry only u = a r, v = v0 + b y is a constant strain in
// equilibrium without body forces.
INSTANTIATE_TEST_SUITE_P(
    Fields, QuadraticPatch,
    ::testing::Values(
        PatchCase{"tri6_plane_stress", TRIANGLE6, 0, {1, 2.1e5, 0.3, 0.7}, 0.0, 1e-3, 2e-3, -1.5e-3, -2e-3, 0.7e-3, 1.2e-3},
        PatchCase{"tri6_plane_strain", TRIANGLE6, 0, {2, 2.1e5, 0.3, 5.0}, 0.0, -1e-3, 1.5e-3, 0.8e-3, 3e-3, -2e-3, -0.9e-3},
        PatchCase{"tri6_axisymmetric", TRIANGLE6, 0, {3, 2.1e5, 0.3, 1.0}, 1.0, 0.0, 1.5e-3, 0.0, 0.4e-3, 0.0, -0.8e-3},
        PatchCase{"tri6_axisymmetric_on_axis", TRIANGLE6, 0, {3, 70.0, 0.0, 1.0}, 0.0, 0.0, -2e-3, 0.0, 0.0, 0.0, 3e-3},
        PatchCase{"quad8_npg2_plane_stress", QUAD8, 2, {1, 2.1e5, 0.3, 0.7}, 0.0, 1e-3, 2e-3, -1.5e-3, -2e-3, 0.7e-3, 1.2e-3},
        PatchCase{"quad8_npg3_plane_strain", QUAD8, 3, {2, 2.1e5, 0.3, 5.0}, 0.0, -1e-3, 1.5e-3, 0.8e-3, 3e-3, -2e-3, -0.9e-3},
        PatchCase{"quad8_npg3_axisymmetric", QUAD8, 3, {3, 2.1e5, 0.3, 1.0}, 1.0, 0.0, 1.5e-3, 0.0, 0.4e-3, 0.0, -0.8e-3},
        PatchCase{"quad8_npg4_plane_strain_nu_near_half", QUAD8, 4, {2, 1.0, 0.49, 1.0}, -2.0, 0.5, -0.25, 0.125, 0.3, 0.2, 0.4},
        PatchCase{"quad9_npg3_plane_stress", QUAD9, 3, {1, 2.1e5, 0.3, 0.7}, 0.0, 1e-3, 2e-3, -1.5e-3, -2e-3, 0.7e-3, 1.2e-3},
        PatchCase{"quad9_npg3_plane_strain", QUAD9, 3, {2, 2.1e5, 0.3, 5.0}, 0.0, -1e-3, 1.5e-3, 0.8e-3, 3e-3, -2e-3, -0.9e-3},
        PatchCase{"quad9_npg4_axisymmetric", QUAD9, 4, {3, 2.1e5, 0.3, 1.0}, 1.0, 0.0, 1.5e-3, 0.0, 0.4e-3, 0.0, -0.8e-3},
        PatchCase{"mixed_npg3_plane_stress", 0, 3, {1, 2.1e5, 0.3, 0.7}, 0.0, 1e-3, 2e-3, -1.5e-3, -2e-3, 0.7e-3, 1.2e-3},
        PatchCase{"mixed_npg3_axisymmetric", 0, 3, {3, 2.1e5, 0.3, 1.0}, 1.0, 0.0, 1.5e-3, 0.0, 0.4e-3, 0.0, -0.8e-3}),
    [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ pure bending

// A beam 0 <= x <= 10, -1 <= y <= 1 of 5 x 2 rectangular elements, bent by
// the axial stress sigma_x = c y on its end x = 10 (consistent nodal forces
// of each edge), held in x along x = 0 and in y at the origin. The exact
// field u = c x y / E, v = -c (x^2 + nu y^2) / (2E) is quadratic, so the
// elements hold it: the tip deflection v(10, 0) = -50 c / E to rounding, and
// every node on the field.
TEST(QuadraticBending, RectangularElementsGiveTheExactTipDeflection) {
    const double L = 10.0, c = -30.0, E = 2.1e5, nu = 0.3;
    for (int kind : {QUAD8, QUAD9})
        for (int npg : {2, 3, 4}) {
            if (kind == QUAD9 && npg == 2) continue;  // the 2 x 2 rule leaves it mechanisms
            SCOPED_TRACE("kind " + std::to_string(kind) + " npg " + std::to_string(npg));
            Block b = quadratic_block(5, 2, kind, npg, [&](double s, double t) {
                return std::array<double, 2>{L * s, -1.0 + 2.0 * t};
            });
            Problem P;
            Model& M = P.M;
            fill(M, b.mesh, {1, E, nu, 1.0});
            for (int j = 0; j <= 4; ++j) M.UBAR(1, b.node(0, j)) = 0.0;
            M.UBAR(2, b.node(0, 2)) = 0.0;
            for (int e = 0; e < 2; ++e) {
                int na = b.node(10, 2 * e), nm = b.node(10, 2 * e + 1), nb = b.node(10, 2 * e + 2);
                std::array<double, 3> f = support::edge_forces(1.0, c * M.COORD(2, na), c * M.COORD(2, nb));
                M.FNODE(1, na) += f[0];
                M.FNODE(1, nm) += f[1];
                M.FNODE(1, nb) += f[2];
            }
            EXPECT_EQ(support::solve(P), "");
            ASSERT_EQ(P.K->IERR, 1);
            double tip = P.K->F(2 * b.node(10, 2)), exact = -c * L * L / (2.0 * E);
            std::printf("pure bending, %d nodes, %d x %d points: tip v = %.15g (exact %.15g)\n", kind, npg, npg, tip,
                        exact);
            EXPECT_NEAR(tip, exact, 1e-11 * std::fabs(exact));
            for (int n = 1; n <= M.NNODES; ++n) {
                double x = M.COORD(1, n), y = M.COORD(2, n);
                EXPECT_NEAR(P.K->F(2 * n - 1), c * x * y / E, 1e-11 * std::fabs(exact)) << "node " << n;
                EXPECT_NEAR(P.K->F(2 * n), -c * (x * x + nu * y * y) / (2.0 * E), 1e-11 * std::fabs(exact))
                    << "node " << n;
            }
        }
}

// ------------------------------------------------------------ Cook's membrane

// N x N cells on the membrane with corners (0,0), (48,44), (48,60), (0,44),
// clamped on the left, a uniform shear of total 1 on the right edge as the
// consistent forces 1/6, 4/6, 1/6 of each edge's share; returns the vertical
// displacement of (48, 52).
double cook_tip(int N, int kind) {
    Block b = quadratic_block(N, N, kind, 3, [](double s, double t) {
        double bottom = 44.0 * s, top = 44.0 + 16.0 * s;
        return std::array<double, 2>{48.0 * s, bottom + t * (top - bottom)};
    });
    Problem P;
    Model& M = P.M;
    fill(M, b.mesh, {1, 1.0, 1.0 / 3.0, 1.0});
    for (int j = 0; j <= 2 * N; ++j) {
        M.UBAR(1, b.node(0, j)) = 0.0;
        M.UBAR(2, b.node(0, j)) = 0.0;
    }
    for (int e = 0; e < N; ++e) {
        std::array<double, 3> f = support::edge_forces(1.0 / N, 1.0, 1.0);
        for (int k = 0; k < 3; ++k) M.FNODE(2, b.node(2 * N, 2 * e + k)) += f[static_cast<std::size_t>(k)];
    }
    int tip = b.node(2 * N, N);
    EXPECT_EQ(M.COORD(1, tip), 48.0);
    EXPECT_EQ(M.COORD(2, tip), 52.0);
    EXPECT_EQ(support::solve(P), "");
    EXPECT_EQ(P.K->IERR, 1);
    return P.K->F(2 * tip);
}

// The published converged deflection is 23.96 (the four-node element gives
// 11.85, 18.30, 22.08 on these meshes). Each quadratic element, fully
// integrated, approaches it from below on 2 x 2, 4 x 4 and 8 x 8 meshes, and
// is within 0.5 % of it on the 8 x 8 mesh.
TEST(QuadraticCook, ConvergesToThePublishedDeflection) {
    const double reference = 23.96;
    for (int kind : {TRIANGLE6, QUAD8, QUAD9}) {
        double last = 0.0;
        for (int N : {2, 4, 8}) {
            double v = cook_tip(N, kind);
            std::printf("Cook membrane, %d-node elements, %d x %d: v(48,52) = %.4f (%.2f %% of 23.96)\n", kind, N, N, v,
                        100.0 * v / reference);
            EXPECT_GT(v, last) << kind << " nodes, " << N << " x " << N;
            EXPECT_LT(v, reference * 1.001);
            last = v;
        }
        EXPECT_NEAR(last / reference, 1.0, 0.005) << kind << " nodes";
    }
}

// ------------------------------------------------------------ thick cylinder

// A ring 10 <= r <= 20 of height 2 in axisymmetry, 8 x 1 cells of six-node
// triangles, the bottom held axially, pressure 5 on the bore as consistent
// nodal forces (2 pi a times each edge's height, 1/6, 4/6, 1/6). With open
// ends the bore moves u(a) = ((1 - nu) A a + (1 + nu) B / a) / E,
// A = p a^2 / (b^2 - a^2), B = A b^2 (Lame).
TEST(QuadraticCylinder, BoreDisplacementMatchesLame) {
    const double a = 10.0, b = 20.0, h = 2.0, p = 5.0, E = 2.1e5, nu = 0.3;
    Block blk = quadratic_block(8, 1, TRIANGLE6, 0, [&](double s, double t) {
        return std::array<double, 2>{a + (b - a) * s, h * t};
    });
    Problem P;
    Model& M = P.M;
    fill(M, blk.mesh, {3, E, nu, 1.0});
    for (int i = 0; i <= 16; ++i) M.UBAR(2, blk.node(i, 0)) = 0.0;
    std::array<double, 3> f = support::edge_forces(h, p * 2.0 * PI * a, p * 2.0 * PI * a);
    for (int k = 0; k < 3; ++k) M.FNODE(1, blk.node(0, k)) = f[static_cast<std::size_t>(k)];
    EXPECT_EQ(support::solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);
    const double A = p * a * a / (b * b - a * a), B = A * b * b;
    const double lame = ((1.0 - nu) * A * a + (1.0 + nu) * B / a) / E;
    for (int k = 0; k < 3; ++k) {
        double u = P.K->F(2 * blk.node(0, k) - 1);
        std::printf("thick cylinder, six-node triangles: u(a) = %.8g (Lame %.8g, error %.2e)\n", u, lame, u / lame - 1);
        EXPECT_NEAR(u / lame, 1.0, 5e-4);
    }
}

// ------------------------------------------------------------ plate with a hole

// The quarter x, y >= 0 of a 20 x 20 plate with a hole of radius 1, pulled in
// x by 100 on x = 10: a block from the hole (s = 0) to the outer edges
// (s = 1), graded towards the hole, t running from the x axis to the y axis
// with the corner (10, 10) at t = 1/2. Mid-side nodes on the hole lie on the
// circle. The largest SIGX, at the points next to the top of the hole, is
// three times the applied stress (Kirsch) within 2 %.
TEST(QuadraticHole, KirschFactorAtTheHole) {
    const int nr = 10, nt = 16;
    auto map = [](double s, double t) {
        double th = 0.5 * PI * t;
        std::array<double, 2> in{std::cos(th), std::sin(th)};
        std::array<double, 2> out = t <= 0.5 ? std::array<double, 2>{10.0, 20.0 * t}
                                              : std::array<double, 2>{10.0 - 20.0 * (t - 0.5), 10.0};
        double g = (std::exp(3.0 * s) - 1.0) / (std::exp(3.0) - 1.0);
        return std::array<double, 2>{in[0] + g * (out[0] - in[0]), in[1] + g * (out[1] - in[1])};
    };
    for (int kind : {TRIANGLE6, QUAD8, QUAD9}) {
        Block b = quadratic_block(nr, nt, kind, 3, map);
        Problem P;
        Model& M = P.M;
        fill(M, b.mesh, {1, 2.1e5, 0.3, 1.0});
        for (int i = 0; i <= 2 * nr; ++i) {
            M.UBAR(2, b.node(i, 0)) = 0.0;       // y = 0
            M.UBAR(1, b.node(i, 2 * nt)) = 0.0;  // x = 0
        }
        for (int e = 0; e < nt / 2; ++e) {
            int na = b.node(2 * nr, 2 * e), nm = b.node(2 * nr, 2 * e + 1), nb = b.node(2 * nr, 2 * e + 2);
            std::array<double, 3> f = support::edge_forces(M.COORD(2, nb) - M.COORD(2, na), 100.0, 100.0);
            M.FNODE(1, na) += f[0];
            M.FNODE(1, nm) += f[1];
            M.FNODE(1, nb) += f[2];
        }
        EXPECT_EQ(support::solve(P), "");
        ASSERT_EQ(P.K->IERR, 1);
        GAUSS_POINT_RESULTS(M, P.K->rhs(0), nullptr, P.W, P.R);
        double top = 0.0, X = 0.0, Y = 0.0;
        for (int e = 1; e <= M.NELEMS; ++e)
            for (int p = 1; p <= points_of(M, e); ++p)
                if (P.R.SIGV(1, p, e) > top) top = P.R.SIGV(1, p, e), X = P.R.XP(p, e), Y = P.R.YP(p, e);
        std::printf("plate with a hole, %d %d-node elements, %d nodes: largest SIGX %.2f at (%.4f, %.4f), factor "
                    "%.4f\n",
                    M.NELEMS, kind, M.NNODES, top, X, Y, top / 100.0);
        EXPECT_NEAR(top / 100.0, 3.0, 0.06);
        EXPECT_LT(X, 0.1);
        EXPECT_NEAR(Y, 1.0, 0.1);
    }
}

}  // namespace
