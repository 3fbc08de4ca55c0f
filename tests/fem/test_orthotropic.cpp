// Orthotropic materials against mechanics: a rotated bar pulled along x
// against the closed-form compliance of the turned material, the patch test
// in every analysis type against the compliance turned and inverted here,
// and isotropic constants given in the orthotropic form against the
// isotropic law. Models are filled in the store and solved through the
// library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fem/element_kinds.hpp"
#include "support/store.hpp"

using namespace planefe;
using support::largest_over_points;

namespace {

const double PI = std::acos(-1.0);

// A fibre-reinforced ply: stiff along 1, soft across.
Orthotropic ply(double angle) { return {140000.0, 10000.0, 12000.0, 0.3, 0.28, 0.45, 5000.0, angle}; }

void make_orthotropic(Model& M, const Orthotropic& o) {
    M.IS_ORTHO.size_to(MAXMAT, 0);
    M.ORTHO.assign(static_cast<std::size_t>(MAXMAT), Orthotropic{});
    M.IS_ORTHO(1) = 1;
    M.ORTHO[0] = o;
}

struct Kind {
    const char* name;
    int nodes, npg;
};
const Kind KINDS[] = {{"tri3", 3, 1}, {"quad4", 4, 2}, {"tri6", 6, 3}, {"quad8", 8, 3}, {"quad9", 9, 3}};

// ------------------------------------------------------ rotated uniaxial

struct Pull {
    Kind kind;
    double angle;
};

class RotatedUniaxial : public ::testing::TestWithParam<Pull> {};

// A plate 2 x 1 of the ply at an angle, pulled along x by SIGX = 100 on
// its right edge, its left edge on rollers: the stress is uniaxial
// everywhere and the strains are the turned compliance's (Jones, Mechanics of
// Composite Materials, eq. 2.85): EPSX = S11' SIGX, EPSY = S12' SIGX, GXY =
// S16' SIGX with
//   S11' = S11 c^4 + (2 S12 + S66) s^2 c^2 + S22 s^4,
//   S12' = S12 (s^4 + c^4) + (S11 + S22 - S66) s^2 c^2,
//   S16' = (2 S11 - 2 S12 - S66) s c^3 - (2 S22 - 2 S12 - S66) s^3 c,
// and the thickness strain -(NU13/E1) SIG1 - (NU23/E2) SIG2, SIG1 = SIGX c^2,
// SIG2 = SIGX s^2.
TEST_P(RotatedUniaxial, StrainsMatchTheTurnedCompliance) {
    const Pull& c = GetParam();
    const double sx = 100.0;
    support::Block b = support::any_block(4, 2, c.kind.nodes, c.kind.npg, [](double s, double t) {
        return std::array<double, 2>{2.0 * s, t};
    });
    Problem P;
    Model& M = P.M;
    support::fill(M, b.mesh, {PLANE_STRESS, 1.0, 0.0, 1.0});
    Orthotropic o = ply(c.angle);
    make_orthotropic(M, o);
    for (int j = 0; j <= 2 * b.ny; ++j)
        if (b.node(0, j)) M.UBAR(1, b.node(0, j)) = 0.0;
    M.UBAR(2, b.node(0, 0)) = 0.0;
    // The traction's consistent nodal forces along the right edge: half of
    // each edge to its ends, or 1/6, 4/6, 1/6 along a three-node edge.
    bool quadratic = c.kind.nodes > 4;
    double h = 1.0 / b.ny;
    for (int j = 0; j < b.ny; ++j) {
        int lo = b.node(2 * b.nx, 2 * j), hi = b.node(2 * b.nx, 2 * j + 2);
        M.FNODE(1, lo) += sx * h * (quadratic ? 1.0 / 6 : 0.5);
        M.FNODE(1, hi) += sx * h * (quadratic ? 1.0 / 6 : 0.5);
        if (quadratic) M.FNODE(1, b.node(2 * b.nx, 2 * j + 1)) += sx * h * 4.0 / 6;
    }
    EXPECT_EQ(support::solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);
    recover(P, 0);

    double t = c.angle * PI / 180, cs = std::cos(t), sn = std::sin(t);
    double S11 = 1 / o.E1, S22 = 1 / o.E2, S12 = -o.NU12 / o.E1, S66 = 1 / o.G12;
    double c2 = cs * cs, s2 = sn * sn;
    double ex = (S11 * c2 * c2 + (2 * S12 + S66) * s2 * c2 + S22 * s2 * s2) * sx;
    double ey = (S12 * (s2 * s2 + c2 * c2) + (S11 + S22 - S66) * s2 * c2) * sx;
    double gxy = ((2 * S11 - 2 * S12 - S66) * sn * c2 * cs - (2 * S22 - 2 * S12 - S66) * s2 * sn * cs) * sx;
    double ez = -(o.NU13 / o.E1 * sx * c2) - o.NU23 / o.E2 * sx * s2;
    double scale = std::max({std::fabs(ex), std::fabs(ey), std::fabs(gxy)});
    double de = largest_over_points(P, [&](int e, int p) {
                    return std::max({std::fabs(P.R.EPSV(1, p, e) - ex), std::fabs(P.R.EPSV(2, p, e) - ey),
                                     std::fabs(P.R.EPSV(3, p, e) - gxy), std::fabs(P.R.EPSV(4, p, e) - ez)});
                }) /
                scale;
    double ds = largest_over_points(P, [&](int e, int p) {
                    return std::max({std::fabs(P.R.SIGV(1, p, e) - sx), std::fabs(P.R.SIGV(2, p, e)),
                                     std::fabs(P.R.SIGV(3, p, e))});
                }) /
                sx;
    std::printf("rotated uniaxial, %s at %g degrees: EPSX %.6e (closed form %.6e), strain error %.2e, stress error "
                "%.2e\n",
                c.kind.name, c.angle, P.R.EPSV(1, 1, 1), ex, de, ds);
    EXPECT_LT(de, 1e-10);
    EXPECT_LT(ds, 1e-10);
}

std::vector<Pull> pulls() {
    std::vector<Pull> v;
    for (const Kind& k : KINDS)
        for (double a : {0.0, 30.0, 45.0, -60.0, 90.0}) v.push_back({k, a});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Angles, RotatedUniaxial, ::testing::ValuesIn(pulls()),
                         [](const ::testing::TestParamInfo<Pull>& info) {
                             int a = static_cast<int>(info.param.angle);
                             return std::string(info.param.kind.name) + "_" + (a < 0 ? "minus" : "") +
                                    std::to_string(std::abs(a));
                         });

// ------------------------------------------------------------ patch test

// The inverse of an n x n matrix (row-major) by Gauss-Jordan elimination
// with partial pivoting.
std::vector<double> inverse(std::vector<double> a, int n) {
    std::vector<double> r(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i * n + i)] = 1.0;
    auto at = [n](std::vector<double>& m, int i, int j) -> double& { return m[static_cast<std::size_t>(i * n + j)]; };
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(at(a, i, k)) > std::fabs(at(a, p, k))) p = i;
        for (int j = 0; j < n; ++j) std::swap(at(a, k, j), at(a, p, j)), std::swap(at(r, k, j), at(r, p, j));
        double d = at(a, k, k);
        for (int j = 0; j < n; ++j) at(a, k, j) /= d, at(r, k, j) /= d;
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            double f = at(a, i, k);
            for (int j = 0; j < n; ++j) at(a, i, j) -= f * at(a, k, j), at(r, i, j) -= f * at(r, k, j);
        }
    }
    return r;
}

// The compliance in x, y, xy, z of the material turned by its angle:
// S' = Ts' S Ts, Ts taking the stresses to the material's axes.
std::vector<double> turned_compliance(const Orthotropic& o) {
    double S[4][4] = {{1 / o.E1, -o.NU12 / o.E1, 0, -o.NU13 / o.E1},
                      {-o.NU12 / o.E1, 1 / o.E2, 0, -o.NU23 / o.E2},
                      {0, 0, 1 / o.G12, 0},
                      {-o.NU13 / o.E1, -o.NU23 / o.E2, 0, 1 / o.E3}};
    double t = o.ANGLE * PI / 180, c = std::cos(t), s = std::sin(t);
    double Ts[4][4] = {{c * c, s * s, 2 * s * c, 0}, {s * s, c * c, -2 * s * c, 0}, {-s * c, s * c, c * c - s * s, 0},
                       {0, 0, 0, 1}};
    std::vector<double> out(16, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) out[static_cast<std::size_t>(i * 4 + j)] += Ts[k][i] * S[k][l] * Ts[l][j];
    return out;
}

struct Patch {
    const char* name;
    int antype;
};

class OrthotropicPatch : public ::testing::TestWithParam<Patch> {};

// A distorted patch of four-node, eight-node and six-node elements with
// curved sides, its boundary nodes following a linear field: every point
// must carry the field's constant strain and the stress of the turned
// compliance inverted (in plane strain with the out-of-plane strain, in
// plane stress with its stress, eliminated), and its out-of-plane component.
// In axisymmetry a constant stress is in equilibrium only with SIGR = SIGT,
// which the turned ply does not give: there every node follows the field.
TEST_P(OrthotropicPatch, ReproducesConstantStress) {
    const Patch& c = GetParam();
    auto map = [](double s, double t) {
        return std::array<double, 2>{1.0 + 3.0 * s + 0.4 * t * (1 - s) + 0.2 * s * s, 2.0 * t + 0.3 * s * t};
    };
    // One block per kind, side by side along x, each held on its own boundary.
    double worst_eps = 0.0, worst_sig = 0.0;
    for (int kind : {4, 8, 6}) {
        support::Block b = support::any_block(3, 2, kind, kind == 4 ? 2 : 3, map);
        Problem P;
        Model& M = P.M;
        support::fill(M, b.mesh, {c.antype, 1.0, 0.0, 1.0});
        Orthotropic o = ply(30.0);
        make_orthotropic(M, o);
        // u = ux x + uy y, v = v0 + vx x + vy y; in axisymmetry uy = 0, so
        // that the hoop strain u/r = ux is constant too.
        double ux = 1e-3, uy = c.antype == AXISYMMETRIC ? 0.0 : 4e-4, v0 = 0.01, vx = -3e-4, vy = -6e-4;
        for (int j = 0; j <= 2 * b.ny; ++j)
            for (int i = 0; i <= 2 * b.nx; ++i) {
                int n = b.node(i, j);
                bool inside = i > 0 && i < 2 * b.nx && j > 0 && j < 2 * b.ny;
                if (!n || (inside && c.antype != AXISYMMETRIC)) continue;
                double x = M.COORD(1, n), y = M.COORD(2, n);
                M.UBAR(1, n) = ux * x + uy * y;
                M.UBAR(2, n) = v0 + vx * x + vy * y;
            }
        EXPECT_EQ(support::solve(P), "");
        ASSERT_EQ(P.K->IERR, 1);
        recover(P, 0);

        std::vector<double> S = turned_compliance(o);
        auto s4 = [&](int i, int j) { return S[static_cast<std::size_t>(i * 4 + j)]; };
        double eps[4] = {ux, vy, uy + vx, c.antype == AXISYMMETRIC ? ux : 0.0};
        int n = c.antype == AXISYMMETRIC ? 4 : 3;
        std::vector<double> C(static_cast<std::size_t>(n * n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                C[static_cast<std::size_t>(i * n + j)] =
                    s4(i, j) - (c.antype == PLANE_STRAIN ? s4(i, 3) * s4(3, j) / s4(3, 3) : 0.0);
        std::vector<double> D = inverse(C, n);
        double sig[4] = {};
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) sig[i] += D[static_cast<std::size_t>(i * n + j)] * eps[j];
        if (c.antype == PLANE_STRESS) eps[3] = s4(3, 0) * sig[0] + s4(3, 1) * sig[1] + s4(3, 2) * sig[2];
        if (c.antype == PLANE_STRAIN) sig[3] = -(s4(3, 0) * sig[0] + s4(3, 1) * sig[1] + s4(3, 2) * sig[2]) / s4(3, 3);
        double es = 0.0, ss = 0.0;
        for (int k = 0; k < 4; ++k) es = std::max(es, std::fabs(eps[k])), ss = std::max(ss, std::fabs(sig[k]));
        worst_eps = std::max(worst_eps, largest_over_points(P, [&](int e, int p) {
                                 double d = 0.0;
                                 for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(P.R.EPSV(k + 1, p, e) - eps[k]));
                                 return d / es;
                             }));
        worst_sig = std::max(worst_sig, largest_over_points(P, [&](int e, int p) {
                                 double d = 0.0;
                                 for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(P.R.SIGV(k + 1, p, e) - sig[k]));
                                 return d / ss;
                             }));
    }
    std::printf("orthotropic patch, %s, ply at 30 degrees: strain error %.2e, stress error %.2e\n", c.name, worst_eps,
                worst_sig);
    EXPECT_LT(worst_eps, 1e-9);
    EXPECT_LT(worst_sig, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Types, OrthotropicPatch,
                         ::testing::Values(Patch{"plane_stress", PLANE_STRESS}, Patch{"plane_strain", PLANE_STRAIN},
                                           Patch{"axisymmetric", AXISYMMETRIC}),
                         [](const ::testing::TestParamInfo<Patch>& info) { return std::string(info.param.name); });

// --------------------------------------- isotropic in orthotropic form

class IsotropicAsOrthotropic : public ::testing::TestWithParam<Patch> {};

// The same loaded and heated model, once with an isotropic material and
// once with its constants in the orthotropic form at an angle of 37
// degrees: the results agree to rounding.
TEST_P(IsotropicAsOrthotropic, GivesTheIsotropicResults) {
    const Patch& c = GetParam();
    const double E = 70000.0, nu = 0.33, alpha = 2.3e-5;
    auto map = [](double s, double t) {
        return std::array<double, 2>{1.0 + 4.0 * s + 0.5 * t * s, 2.0 * t + 0.3 * s * (1 - s)};
    };
    auto model = [&](Problem& P, bool ortho) {
        support::Block b = support::any_block(4, 2, 8, 3, map);
        Model& M = P.M;
        support::fill(M, b.mesh, {c.antype, E, nu, 2.0});
        if (ortho) make_orthotropic(M, {E, E, E, nu, nu, nu, E / (2 * (1 + nu)), 37.0});
        M.ALPHA.size_to(MAXMAT, 0.0);
        M.ALPHA(1) = alpha;
        for (int j = 0; j <= 2 * b.ny; ++j) M.UBAR(1, b.node(0, j)) = M.UBAR(2, b.node(0, j)) = 0.0;
        M.FNODE(1, b.node(2 * b.nx, 2 * b.ny)) = 500.0;
        M.FNODE(2, b.node(2 * b.nx, 0)) = -800.0;
        for (int n = 1; n <= M.NNODES; ++n)
            M.cases[0].temperatures.push_back({n, 20.0 + 15.0 * M.COORD(1, n) - 8.0 * M.COORD(2, n)});
        EXPECT_EQ(support::solve(P), "");
        recover(P, 0);
    };
    Problem iso, ort;
    model(iso, false);
    model(ort, true);
    double du = 0.0, umax = 0.0;
    for (int i = 1; i <= iso.K->neq(); ++i) {
        du = std::max(du, std::fabs(iso.K->F(i) - ort.K->F(i)));
        umax = std::max(umax, std::fabs(iso.K->F(i)));
    }
    double de = 0.0, emax = 0.0, ds = 0.0, smax = 0.0;
    for (std::size_t k = 0; k < iso.R.EPS.size(); ++k) {
        de = std::max(de, std::fabs(iso.R.EPS[k] - ort.R.EPS[k]));
        emax = std::max(emax, std::fabs(iso.R.EPS[k]));
        ds = std::max(ds, std::fabs(iso.R.SIG[k] - ort.R.SIG[k]));
        smax = std::max(smax, std::fabs(iso.R.SIG[k]));
    }
    double dr = 0.0, rmax = 0.0;
    for (std::size_t k = 0; k < iso.R.reactions.size(); ++k) {
        dr = std::max(dr, std::fabs(iso.R.reactions[k] - ort.R.reactions[k]));
        rmax = std::max(rmax, std::fabs(iso.R.reactions[k]));
    }
    std::printf("isotropic constants in orthotropic form, %s: displacement %.2e, strain %.2e, stress %.2e, reaction "
                "%.2e apart (relative to the largest)\n",
                c.name, du / umax, de / emax, ds / smax, dr / rmax);
    EXPECT_LT(du / umax, 1e-12);
    EXPECT_LT(de / emax, 1e-12);
    EXPECT_LT(ds / smax, 1e-12);
    EXPECT_LT(dr / rmax, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Types, IsotropicAsOrthotropic,
                         ::testing::Values(Patch{"plane_stress", PLANE_STRESS}, Patch{"plane_strain", PLANE_STRAIN},
                                           Patch{"axisymmetric", AXISYMMETRIC}),
                         [](const ::testing::TestParamInfo<Patch>& info) { return std::string(info.param.name); });

}  // namespace
