// The elements and the solution against mechanics: the patch test, rigid-body
// motions, Cook's membrane and the thick cylinder under internal pressure.
// Models are filled in the store directly and solved through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fem/assembly.hpp"
#include "fem/element_kinds.hpp"
#include "fem/loads.hpp"
#include "fem/supports.hpp"
#include "support/store.hpp"

using namespace planefe;

namespace {

using support::fill;
using support::Material;
using support::Mesh;
using support::solve;

// Number of points at which an element reports results.
int expected_points(const Model& M, int e) { return M.ELTYPE(e) == 3 ? 1 : M.NPGAUSS(e) * M.NPGAUSS(e); }

// ---------------------------------------------------------------- patch test

// A 4 x 3 patch of cells starting at x = x0, interior nodes moved off the
// grid, every third cell split into two triangles, quadrilaterals with 2 and
// 3 Gauss points per direction.
Mesh distorted_patch(double x0) {
    Mesh m;
    const int nx = 4, ny = 3;
    auto id = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            double x = x0 + i, y = j;
            if (i > 0 && i < nx && j > 0 && j < ny) {
                x += 0.23 * std::sin(1.7 * i + 2.9 * j);
                y += 0.19 * std::cos(2.3 * i + 1.1 * j);
            }
            m.xy.push_back({x, y});
        }
    int cell = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i, ++cell) {
            int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            if (cell % 3 == 1) {
                m.elems.push_back({{a, b, c}, 0});
                m.elems.push_back({{a, c, d}, 0});
            } else {
                m.elems.push_back({{a, b, c, d}, cell % 2 == 0 ? 2 : 3});
            }
        }
    return m;
}

bool on_boundary(double x, double y, double x0) {
    return x == x0 || x == x0 + 4.0 || y == 0.0 || y == 3.0;
}

struct PatchCase {
    const char* name;
    Material mat;
    double x0;
    // Linear displacement field u = u0 + ux x + uy y, v = v0 + vx x + vy y.
    double u0, ux, uy, v0, vx, vy;
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

// The strain and stress that the field gives everywhere, from Hooke's law.
void exact_state(const PatchCase& c, double eps[4], double sig[4]) {
    double E = c.mat.E, nu = c.mat.nu;
    double ex = c.ux, ey = c.vy, g = c.uy + c.vx;
    double G = E / (2.0 * (1.0 + nu));
    double lam = E * nu / ((1.0 + nu) * (1.0 - 2.0 * nu));
    if (c.mat.antype == 1) {
        double f = E / (1.0 - nu * nu);
        eps[0] = ex, eps[1] = ey, eps[2] = g, eps[3] = -nu / (1.0 - nu) * (ex + ey);
        sig[0] = f * (ex + nu * ey), sig[1] = f * (ey + nu * ex), sig[2] = G * g, sig[3] = 0.0;
    } else if (c.mat.antype == 2) {
        eps[0] = ex, eps[1] = ey, eps[2] = g, eps[3] = 0.0;
        sig[0] = lam * (ex + ey) + 2.0 * G * ex, sig[1] = lam * (ex + ey) + 2.0 * G * ey, sig[2] = G * g;
        sig[3] = lam * (ex + ey);
    } else {
        double et = ex;  // the hoop strain u/r of u = a r
        double tr = ex + ey + et;
        eps[0] = ex, eps[1] = ey, eps[2] = g, eps[3] = et;
        sig[0] = lam * tr + 2.0 * G * ex, sig[1] = lam * tr + 2.0 * G * ey, sig[2] = G * g;
        sig[3] = lam * tr + 2.0 * G * et;
    }
}

class PatchTest : public ::testing::TestWithParam<PatchCase> {};

// Boundary nodes follow a linear field; the interior nodes must find it, and
// every integration point must carry its constant strain and stress. The
// support reactions, the only forces on the patch, must be in equilibrium.
TEST_P(PatchTest, ReproducesConstantStrainAndStress) {
    const PatchCase& c = GetParam();
    Mesh mesh = distorted_patch(c.x0);
    Problem P;
    Model& M = P.M;
    fill(M, mesh, c.mat);
    for (int n = 1; n <= M.NNODES; ++n) {
        double x = M.COORD(1, n), y = M.COORD(2, n);
        if (!on_boundary(x, y, c.x0)) continue;
        M.UBAR(1, n) = c.u0 + c.ux * x + c.uy * y;
        M.UBAR(2, n) = c.v0 + c.vx * x + c.vy * y;
    }
    EXPECT_EQ(solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);

    double umax = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) umax = std::max({umax, std::fabs(M.UBAR(1, n)), std::fabs(M.UBAR(2, n))});
    for (int n = 1; n <= M.NNODES; ++n) {
        double x = M.COORD(1, n), y = M.COORD(2, n);
        EXPECT_NEAR(P.K->F(2 * n - 1), c.u0 + c.ux * x + c.uy * y, 1e-10 * umax) << "node " << n;
        EXPECT_NEAR(P.K->F(2 * n), c.v0 + c.vx * x + c.vy * y, 1e-10 * umax) << "node " << n;
    }

    double eps[4], sig[4];
    exact_state(c, eps, sig);
    double eps_scale = 0.0, sig_scale = 0.0;
    for (int k = 0; k < 4; ++k) {
        eps_scale = std::max(eps_scale, std::fabs(eps[k]));
        sig_scale = std::max(sig_scale, std::fabs(sig[k]));
    }
    GAUSS_POINT_RESULTS(M, P.K->rhs(0), nullptr, P.W, P.R);
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int p = 1; p <= expected_points(M, e); ++p)
            for (int k = 1; k <= 4; ++k) {
                EXPECT_NEAR(P.R.EPSV(k, p, e), eps[k - 1], 1e-9 * eps_scale) << "element " << e << " point " << p
                                                                               << " strain " << k;
                EXPECT_NEAR(P.R.SIGV(k, p, e), sig[k - 1], 1e-9 * sig_scale) << "element " << e << " point " << p
                                                                               << " stress " << k;
            }

    std::vector<double> kept_f;
    for (const KeptRow& k : P.K->KEPT) kept_f.push_back(k.f[0]);
    std::vector<double> R = REACTIONS(M, P.loads[0], P.K->KEPT, kept_f, P.K->rhs(0));
    double fx = 0.0, fy = 0.0, mz = 0.0, scale = 0.0, lever = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        lever = std::max({lever, std::fabs(M.COORD(1, n)), std::fabs(M.COORD(2, n))});
        double rx = R[static_cast<std::size_t>(2 * n - 2)], ry = R[static_cast<std::size_t>(2 * n - 1)];
        fx += rx;
        fy += ry;
        mz += M.COORD(1, n) * ry - M.COORD(2, n) * rx;
        scale += std::fabs(rx) + std::fabs(ry);
    }
    ASSERT_GT(scale, 0.0);
    EXPECT_NEAR(fy, 0.0, 1e-9 * scale);
    // Radial forces on a ring are held by its hoops, not by each other.
    if (c.mat.antype != 3) {
        EXPECT_NEAR(fx, 0.0, 1e-9 * scale);
        EXPECT_NEAR(mz, 0.0, 1e-9 * scale * lever);
    }
}

// In axisymmetry only u = a r, v = v0 + b y gives a constant strain in
// equilibrium without body forces: a constant or a term in y in u makes the
// hoop strain u/r vary, and a term in r in v is a shear that needs an axial
// body force.
INSTANTIATE_TEST_SUITE_P(
    Fields, PatchTest,
    ::testing::Values(
        PatchCase{"plane_stress", {1, 2.1e5, 0.3, 0.7}, 0.0, 1e-3, 2e-3, -1.5e-3, -2e-3, 0.7e-3, 1.2e-3},
        PatchCase{"plane_strain", {2, 2.1e5, 0.3, 5.0}, 0.0, -1e-3, 1.5e-3, 0.8e-3, 3e-3, -2e-3, -0.9e-3},
        PatchCase{"plane_strain_nu_near_half", {2, 1.0, 0.49, 1.0}, -2.0, 0.5, -0.25, 0.125, 0.3, 0.2, 0.4},
        PatchCase{"axisymmetric", {3, 2.1e5, 0.3, 1.0}, 1.0, 0.0, 1.5e-3, 0.0, 0.4e-3, 0.0, -0.8e-3},
        PatchCase{"axisymmetric_nu_0", {3, 70.0, 0.0, 1.0}, 0.5, 0.0, -2e-3, 0.0, 0.0, 0.0, 3e-3}),
    [](const ::testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ rigid motions

// KE of element 1 of a one-element mesh, as assembly forms it.
void element_ke(Problem& P) { element_matrices(P.M, 1, P.W); }

// Largest |KE u| over the element's rows, against max |KE| max |u|.
double ke_times(const ElementWork& M, const std::vector<double>& u, double& scale) {
    int n = static_cast<int>(u.size());
    double big = 0.0, umax = 0.0, kmax = 0.0;
    for (int j = 1; j <= n; ++j) umax = std::max(umax, std::fabs(u[static_cast<std::size_t>(j - 1)]));
    for (int i = 1; i <= n; ++i) {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) {
            s += M.KE(i, j) * u[static_cast<std::size_t>(j - 1)];
            kmax = std::max(kmax, std::fabs(M.KE(i, j)));
        }
        big = std::max(big, std::fabs(s));
    }
    scale = kmax * umax;
    return big;
}

struct Shape {
    const char* name;
    Mesh mesh;
};

std::vector<Shape> element_shapes() {
    return {
        {"triangle", {{{1.2, 0.3}, {4.1, 1.0}, {2.0, 2.7}}, {{{1, 2, 3}, 0}}}},
        {"quad_npg1", {{{1.0, 0.0}, {3.5, 0.4}, {3.1, 2.2}, {0.8, 1.9}}, {{{1, 2, 3, 4}, 1}}}},
        {"quad_npg2", {{{1.0, 0.0}, {3.5, 0.4}, {3.1, 2.2}, {0.8, 1.9}}, {{{1, 2, 3, 4}, 2}}}},
        {"quad_npg3", {{{2.0, -1.0}, {5.0, -0.5}, {4.2, 3.0}, {1.5, 1.0}}, {{{1, 2, 3, 4}, 3}}}},
        {"quad_npg4", {{{2.0, -1.0}, {5.0, -0.5}, {4.2, 3.0}, {1.5, 1.0}}, {{{1, 2, 3, 4}, 4}}}},
        // Quadratic elements with curved edges (mid-side nodes off the chords).
        {"tri6", {{{1.2, 0.3}, {4.1, 1.0}, {2.0, 2.7}, {2.7, 0.5}, {3.2, 2.0}, {1.4, 1.6}}, {{{1, 2, 3, 4, 5, 6}, 0}}}},
        {"quad8_npg2",
         {{{1.0, 0.0}, {3.5, 0.4}, {3.1, 2.2}, {0.8, 1.9}, {2.2, 0.1}, {3.5, 1.2}, {2.0, 2.2}, {0.8, 0.9}},
          {{{1, 2, 3, 4, 5, 6, 7, 8}, 2}}}},
        {"quad8_npg3",
         {{{1.0, 0.0}, {3.5, 0.4}, {3.1, 2.2}, {0.8, 1.9}, {2.2, 0.1}, {3.5, 1.2}, {2.0, 2.2}, {0.8, 0.9}},
          {{{1, 2, 3, 4, 5, 6, 7, 8}, 3}}}},
        {"quad9_npg3",
         {{{2.0, -1.0}, {5.0, -0.5}, {4.2, 3.0}, {1.5, 1.0}, {3.4, -0.9}, {4.8, 1.3}, {2.9, 2.2}, {1.6, 0.0}, {3.2, 0.6}},
          {{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3}}}},
    };
}

// Nodal values of a motion u = (a + c x - w y, b + d y + w x) of the element's nodes.
std::vector<double> motion(const Model& M, double a, double b, double w, double c = 0.0, double d = 0.0) {
    std::vector<double> u;
    int nn = M.ELTYPE(1);
    for (int k = 1; k <= nn; ++k) {
        double x = M.COORD(1, M.CONNEC(k, 1)), y = M.COORD(2, M.CONNEC(k, 1));
        u.push_back(a + c * x - w * y);
        u.push_back(b + d * y + w * x);
    }
    return u;
}

// Translations and the in-plane rotation cost no energy in plane stress and
// plane strain; in axisymmetry only the axial translation is rigid, a radial
// translation stretches the hoops.
TEST(RigidBody, ElementStiffnessAnnihilatesRigidMotions) {
    const Material mats[] = {{1, 2.1e5, 0.3, 0.5}, {2, 2.1e5, 0.3, 1.0}, {3, 2.1e5, 0.3, 1.0}, {2, 10.0, 0.45, 1.0}};
    for (const Shape& s : element_shapes())
        for (const Material& mat : mats) {
            SCOPED_TRACE(std::string(s.name) + " type " + std::to_string(mat.antype) + " nu " + std::to_string(mat.nu));
            Problem P;
            Model& M = P.M;
            fill(M, s.mesh, mat);
            element_ke(P);
            double scale = 0.0, r = 0.0;
            r = ke_times(P.W, motion(M, 0.0, 1.0, 0.0), scale);
            EXPECT_LE(r, 1e-13 * scale) << "axial translation";
            if (mat.antype == 3) {
                r = ke_times(P.W, motion(M, 1.0, 0.0, 0.0), scale);
                EXPECT_GT(r, 1e-3 * scale) << "radial translation must strain the hoops";
                continue;
            }
            r = ke_times(P.W, motion(M, 1.0, 0.0, 0.0), scale);
            EXPECT_LE(r, 1e-13 * scale) << "x translation";
            r = ke_times(P.W, motion(M, 0.0, 0.0, 1.0), scale);
            EXPECT_LE(r, 1e-13 * scale) << "rotation";
            r = ke_times(P.W, motion(M, 0.3, -0.2, 0.7), scale);
            EXPECT_LE(r, 1e-13 * scale) << "combined rigid motion";
            r = ke_times(P.W, motion(M, 0.0, 0.0, 0.0, 1.0, 0.0), scale);
            EXPECT_GT(r, 1e-3 * scale) << "a stretch must cost energy";
        }
}

// ------------------------------------------------------------ Cook's membrane

// N x N quadrilaterals on the membrane with corners (0,0), (48,44), (48,60),
// (0,44); node (i, j) at column i from the clamped left edge, row j upwards.
Mesh cook_mesh(int N) {
    Mesh m;
    auto id = [&](int i, int j) { return i * (N + 1) + j + 1; };
    for (int i = 0; i <= N; ++i)
        for (int j = 0; j <= N; ++j) {
            double s = static_cast<double>(i) / N, t = static_cast<double>(j) / N;
            double bottom = 44.0 * s, top = 44.0 + 16.0 * s;
            m.xy.push_back({48.0 * s, bottom + t * (top - bottom)});
        }
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) m.elems.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)}, 2});
    return m;
}

// The vertical displacement of (48, 52) under a uniform shear traction of
// total 1 on the right edge, as consistent nodal forces (each edge segment
// gives half its share to each of its nodes).
double cook_tip(int N) {
    Problem P;
    Model& M = P.M;
    fill(M, cook_mesh(N), {1, 1.0, 1.0 / 3.0, 1.0});
    int tip = 0;
    for (int j = 0; j <= N; ++j) {
        int left = j + 1, right = N * (N + 1) + j + 1;
        M.UBAR(1, left) = 0.0;
        M.UBAR(2, left) = 0.0;
        M.FNODE(2, right) = (j == 0 || j == N) ? 0.5 / N : 1.0 / N;
        if (2 * j == N) tip = right;
    }
    EXPECT_EQ(M.COORD(1, tip), 48.0);
    EXPECT_EQ(M.COORD(2, tip), 52.0);
    EXPECT_EQ(solve(P), "");
    EXPECT_EQ(P.K->IERR, 1);
    return P.K->F(2 * tip);
}

struct CookCase {
    int N;
    double reference;
};

void PrintTo(const CookCase& c, std::ostream* os) { *os << c.N << " x " << c.N; }

class CookMembrane : public ::testing::TestWithParam<CookCase> {};

// The published values for bilinear quadrilaterals with full integration,
// to the four decimals given: within one unit of the last digit, since the
// published figures are rounded for some meshes and cut for others
// (11.84518 is given as 11.8451, 22.07918 as 22.0792).
TEST_P(CookMembrane, DeflectionAtMidEdgeMatchesReference) {
    const CookCase& c = GetParam();
    double v = cook_tip(c.N);
    std::printf("Cook membrane N = %2d: v(48,52) = %.7f (reference %.4f)\n", c.N, v, c.reference);
    EXPECT_LT(std::fabs(v - c.reference), 1e-4) << "v = " << v;
}

INSTANTIATE_TEST_SUITE_P(Meshes, CookMembrane,
                         ::testing::Values(CookCase{2, 11.8451}, CookCase{4, 18.2991}, CookCase{8, 22.0792},
                                           CookCase{16, 23.4304}),
                         [](const ::testing::TestParamInfo<CookCase>& info) {
                             std::string name = "N";
                             name += std::to_string(info.param.N);
                             return name;
                         });

// ------------------------------------------------------------ thick cylinder

// A ring a <= r <= b of height h, nr x nz quadrilaterals, the bottom held
// axially, the top free, pressure p on the inner face as consistent nodal
// forces (2 pi a times the segment height, half to each node). With open
// ends the Lame solution has sigma_z = 0:
//   sigma_r = A - B/r^2, sigma_t = A + B/r^2, A = p a^2/(b^2 - a^2), B = A b^2,
//   u_r = ((1 - nu) A r + (1 + nu) B/r)/E.
TEST(ThickCylinder, InternalPressureMatchesLame) {
    const double a = 10.0, b = 20.0, h = 2.0, p = 5.0, E = 2.1e5, nu = 0.3;
    const int nr = 20, nz = 2;
    Mesh mesh;
    auto id = [&](int i, int j) { return i * (nz + 1) + j + 1; };
    for (int i = 0; i <= nr; ++i)
        for (int j = 0; j <= nz; ++j) mesh.xy.push_back({a + (b - a) * i / nr, h * j / nz});
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nz; ++j)
            mesh.elems.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)}, 2});
    Problem P;
    Model& M = P.M;
    fill(M, mesh, {3, E, nu, 1.0});
    const double pi = std::acos(-1.0);
    for (int i = 0; i <= nr; ++i) M.UBAR(2, id(i, 0)) = 0.0;
    for (int j = 0; j <= nz; ++j) M.FNODE(1, id(0, j)) = (j == 0 || j == nz ? 0.5 : 1.0) * p * 2.0 * pi * a * h / nz;
    EXPECT_EQ(solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);

    const double A = p * a * a / (b * b - a * a), B = A * b * b;
    auto u_lame = [&](double r) { return ((1.0 - nu) * A * r + (1.0 + nu) * B / r) / E; };
    auto hoop_lame = [&](double r) { return A + B / (r * r); };

    // Radial displacement of every node of the inner and the outer face.
    for (int j = 0; j <= nz; ++j) {
        double ua = P.K->F(2 * id(0, j) - 1), ub = P.K->F(2 * id(nr, j) - 1);
        std::printf("cylinder node row %d: u(a) error %.3e, u(b) error %.3e\n", j, ua / u_lame(a) - 1.0,
                    ub / u_lame(b) - 1.0);
        EXPECT_NEAR(ua / u_lame(a), 1.0, 0.01);
        EXPECT_NEAR(ub / u_lame(b), 1.0, 0.01);
    }

    // Hoop stress at the faces. The bilinear element's radial strain is
    // constant across it in r, so its Gauss-point stresses swing about the
    // exact curve; their mean is the stress at the element's centre. The
    // centres of the two elements next to a face are extrapolated linearly
    // in r to the face. The ends are open: the mean axial stress vanishes.
    std::vector<double> centre_r(static_cast<std::size_t>(M.NELEMS) + 1), centre_hoop(centre_r.size()),
        centre_axial(centre_r.size());
    GAUSS_POINT_RESULTS(M, P.K->rhs(0), nullptr, P.W, P.R);
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int q = 1; q <= 4; ++q) {
            std::size_t k = static_cast<std::size_t>(e);
            centre_r[k] += 0.25 * P.R.XP(q, e);
            centre_hoop[k] += 0.25 * P.R.SIGV(4, q, e);
            centre_axial[k] += 0.25 * P.R.SIGV(2, q, e);
        }
    auto face_hoop = [&](int e1, int e2, double r) {
        std::size_t i = static_cast<std::size_t>(e1), j = static_cast<std::size_t>(e2);
        return centre_hoop[i] + (centre_hoop[j] - centre_hoop[i]) * (r - centre_r[i]) / (centre_r[j] - centre_r[i]);
    };
    auto elem = [&](int i, int j) { return i * nz + j + 1; };
    for (int j = 0; j < nz; ++j) {
        double ha = face_hoop(elem(0, j), elem(1, j), a), hb = face_hoop(elem(nr - 1, j), elem(nr - 2, j), b);
        std::printf("cylinder element row %d: hoop stress at a %.6f (Lame %.6f, error %.3e), at b %.6f (Lame %.6f, "
                    "error %.3e)\n",
                    j, ha, hoop_lame(a), ha / hoop_lame(a) - 1.0, hb, hoop_lame(b), hb / hoop_lame(b) - 1.0);
        EXPECT_NEAR(ha / hoop_lame(a), 1.0, 0.01);
        EXPECT_NEAR(hb / hoop_lame(b), 1.0, 0.01);
    }
    double axial = 0.0;
    for (int e = 1; e <= M.NELEMS; ++e) axial = std::max(axial, std::fabs(centre_axial[static_cast<std::size_t>(e)]));
    std::printf("cylinder: largest element-mean axial stress %.3e (pressure %.1f)\n", axial, p);
    EXPECT_LT(axial, 0.01 * p);
}

}  // namespace
