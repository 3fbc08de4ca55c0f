// Temperature loads against mechanics, for every element kind: a plate free
// to expand has no stress, a bar held at both ends the stress of its blocked
// expansion, a thick cylinder with a radial temperature gradient the stresses
// of the closed form. Models are filled in the store and solved through the
// library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "app/run.hpp"
#include "fem/element_kinds.hpp"
#include "support/store.hpp"

using namespace planefe;
using support::largest_over_points;

namespace {

struct Kind {
    const char* name;
    int nodes, npg;
};
const Kind KINDS[] = {{"tri3", 3, 1}, {"quad4", 4, 2}, {"tri6", 6, 3}, {"quad8", 8, 3}, {"quad9", 9, 3}};
const char* const TYPE_NAME[] = {"", "plane stress", "plane strain", "axisymmetric"};

constexpr double E = 200000.0, NU = 0.3, ALPHA = 1.2e-5;

// The block's problem: material 1 of the given type, expanding by ALPHA,
// with the nodal temperature changes dt(x, y) in its one case.
void fill_heated(Problem& P, const support::Block& b, int antype, const std::function<double(double, double)>& dt) {
    Model& M = P.M;
    support::fill(M, b.mesh, {antype, E, NU, 1.0});
    M.ALPHA.size_to(MAXMAT, 0.0);
    M.ALPHA(1) = ALPHA;
    for (int n = 1; n <= M.NNODES; ++n) M.cases[0].temperatures.push_back({n, dt(M.COORD(1, n), M.COORD(2, n))});
}

// Solved and recovered: the displacements, strains, stresses and reactions of the case.
void solve_heated(Problem& P) {
    EXPECT_EQ(support::solve(P), "");
    ASSERT_EQ(P.K->IERR, 1);
    recover(P, 0);
}

struct Case {
    Kind kind;
    int antype;
};
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string t = TYPE_NAME[info.param.antype];
    for (char& c : t)
        if (c == ' ') c = '_';
    return std::string(info.param.kind.name) + "_" + t;
}

std::vector<Case> every_kind_and_type() {
    std::vector<Case> v;
    for (const Kind& k : KINDS)
        for (int t = 1; t <= 3; ++t) v.push_back({k, t});
    return v;
}

// --------------------------------------------------------- free expansion

class FreeExpansion : public ::testing::TestWithParam<Case> {};

// A uniform temperature change on a distorted block with curved sides,
// held only against rigid motion: every point expands freely, so the
// displacements are the free expansion's and no stress arises. In plane
// strain the out-of-plane strain is held, so that the plane expands by
// (1 + NU) ALPHA DT and SIGZ = -E ALPHA DT; in plane stress the thickness
// strain is ALPHA DT.
TEST_P(FreeExpansion, GivesNoStress) {
    const Case& c = GetParam();
    const double DT = 80.0, a = ALPHA * DT;
    support::Block b = support::any_block(3, 2, c.kind.nodes, c.kind.npg, [](double s, double t) {
        return std::array<double, 2>{1.0 + 2.0 * s + 0.3 * t + 0.2 * s * t, 2.0 * t + 0.2 * s * t + 0.3 * s * t * (1 - t)};
    });
    Problem P;
    fill_heated(P, b, c.antype, [&](double, double) { return DT; });
    Model& M = P.M;
    // Node A at (1, 0) is held in y (and in x in a plane); node B on the
    // bottom edge, also at y = 0, in y: no rigid motion is left.
    int A = b.node(0, 0), B = b.node(2 * b.nx, 0);
    M.UBAR(2, A) = 0.0;
    if (c.antype != AXISYMMETRIC) M.UBAR(1, A) = 0.0, M.UBAR(2, B) = 0.0;
    solve_heated(P);

    double plane = c.antype == PLANE_STRAIN ? (1 + NU) * a : a;
    double x0 = c.antype == AXISYMMETRIC ? 0.0 : M.COORD(1, A);
    double du = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        du = std::max(du, std::fabs(P.K->F(2 * n - 1) - plane * (M.COORD(1, n) - x0)));
        du = std::max(du, std::fabs(P.K->F(2 * n) - plane * M.COORD(2, n)));
    }
    du /= plane * 3.3;  // relative to the largest displacement
    double sz = c.antype == PLANE_STRAIN ? -E * a : 0.0;
    double ds = largest_over_points(P, [&](int e, int p) {
                    return std::max({std::fabs(P.R.SIGV(1, p, e)), std::fabs(P.R.SIGV(2, p, e)),
                                     std::fabs(P.R.SIGV(3, p, e)), std::fabs(P.R.SIGV(4, p, e) - sz)});
                }) /
                (E * a);
    double de = largest_over_points(P, [&](int e, int p) {
                    double ez = c.antype == PLANE_STRAIN ? 0.0 : a;
                    return std::max({std::fabs(P.R.EPSV(1, p, e) - plane), std::fabs(P.R.EPSV(2, p, e) - plane),
                                     std::fabs(P.R.EPSV(3, p, e)), std::fabs(P.R.EPSV(4, p, e) - ez)});
                }) /
                a;
    std::printf("free expansion, %s %s: displacement error %.2e, strain error %.2e, stress error %.2e (of E ALPHA DT)\n",
                c.kind.name, TYPE_NAME[c.antype], du, de, ds);
    EXPECT_LT(du, 1e-11);
    EXPECT_LT(de, 1e-11);
    EXPECT_LT(ds, 1e-11);
    double rx = 0.0;
    for (double r : P.R.reactions) rx = std::max(rx, std::fabs(r));
    EXPECT_LT(rx, 1e-9 * E * a) << "the supports hold nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FreeExpansion, ::testing::ValuesIn(every_kind_and_type()), case_name);

// ----------------------------------------------------------- clamped bar

class ClampedBar : public ::testing::TestWithParam<Case> {};

// A bar 10 x 1 held in x at both ends (one end node also in y) and heated
// uniformly cannot grow: SIGX = -E ALPHA DT in plane stress. In plane strain
// the out-of-plane strain is held too, SIGX = SIGZ = -E ALPHA DT / (1 - NU)
// (from EPSX = EPSZ = 0 and SIGY = 0: SIGX - NU SIGZ = SIGZ - NU SIGX =
// -E ALPHA DT). The lateral strain is (1 + NU) ALPHA DT and
// (1 + NU) / (1 - NU) ALPHA DT respectively.
TEST_P(ClampedBar, CarriesTheBlockedExpansion) {
    const Case& c = GetParam();
    const double DT = 50.0, a = ALPHA * DT;
    support::Block b = support::any_block(5, 1, c.kind.nodes, c.kind.npg, [](double s, double t) {
        return std::array<double, 2>{10.0 * s, t};
    });
    Problem P;
    fill_heated(P, b, c.antype, [&](double, double) { return DT; });
    Model& M = P.M;
    for (int n = 1; n <= M.NNODES; ++n)
        if (M.COORD(1, n) == 0.0 || M.COORD(1, n) == 10.0) M.UBAR(1, n) = 0.0;
    M.UBAR(2, b.node(0, 0)) = 0.0;
    solve_heated(P);

    bool strain = c.antype == PLANE_STRAIN;
    double sx = strain ? -E * a / (1 - NU) : -E * a;
    double ey = strain ? (1 + NU) / (1 - NU) * a : (1 + NU) * a;
    double ds = largest_over_points(P, [&](int e, int p) {
                    return std::max({std::fabs(P.R.SIGV(1, p, e) - sx), std::fabs(P.R.SIGV(2, p, e)),
                                     std::fabs(P.R.SIGV(3, p, e)), std::fabs(P.R.SIGV(4, p, e) - (strain ? sx : 0.0))});
                }) /
                std::fabs(sx);
    double de = largest_over_points(P, [&](int e, int p) {
                    return std::max({std::fabs(P.R.EPSV(1, p, e)), std::fabs(P.R.EPSV(2, p, e) - ey),
                                     std::fabs(P.R.EPSV(4, p, e) - (strain ? 0.0 : ey))});
                }) /
                ey;
    std::printf("clamped bar, %s %s: SIGX %.6f (expected %.6f), stress error %.2e, strain error %.2e\n", c.kind.name,
                TYPE_NAME[c.antype], P.R.SIGV(1, 1, 1), sx, ds, de);
    EXPECT_LT(ds, 1e-11);
    EXPECT_LT(de, 1e-11);
    // The end supports push with the bar's force, SIGX times the section.
    double left = 0.0;
    for (int n = 1; n <= M.NNODES; ++n)
        if (M.COORD(1, n) == 0.0) left += P.R.reactions[static_cast<std::size_t>(2 * n - 2)];
    EXPECT_NEAR(left, -sx, 1e-9 * std::fabs(sx));
}

std::vector<Case> plane_cases() {
    std::vector<Case> v;
    for (const Kind& k : KINDS)
        for (int t = 1; t <= 2; ++t) v.push_back({k, t});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ClampedBar, ::testing::ValuesIn(plane_cases()), case_name);

// ------------------------------------------------------ thick cylinder

class HeatedCylinder : public ::testing::TestWithParam<Kind> {};

// A long tube, radii a = 100 and b = 200, its axial strain held at zero (both
// faces of a slice held axially), with a temperature falling linearly from
// 100 at the bore to 0 outside. The closed form of the plane-strain
// cylinder: with I(r) the integral of T r from a to r and k = ALPHA E / (1 - NU),
//   SIGR = k / r^2 ((r^2 - a^2) / (b^2 - a^2) I(b) - I(r)),
//   SIGT = k / r^2 ((r^2 + a^2) / (b^2 - a^2) I(b) + I(r) - T r^2),
//   SIGZ = k (2 NU I(b) / (b^2 - a^2) - T),
// and u = r (SIGT - NU (SIGR + SIGZ)) / E + ALPHA T r.
struct CylinderErrors {
    double u, points, means;  // relative to the largest of each
};

CylinderErrors heated_cylinder(const Kind& kind, int cells) {
    const double ra = 100.0, rb = 200.0, Ta = 100.0;
    support::Block b = support::any_block(cells, 1, kind.nodes, kind.npg, [&](double s, double t) {
        return std::array<double, 2>{ra + (rb - ra) * s, 10.0 * t};
    });
    auto T = [&](double r) { return Ta * (rb - r) / (rb - ra); };
    // I(r) for T = c0 + c1 r: c0 (r^2 - a^2) / 2 + c1 (r^3 - a^3) / 3.
    double c0 = Ta * rb / (rb - ra), c1 = -Ta / (rb - ra);
    auto I = [&](double r) { return c0 * (r * r - ra * ra) / 2 + c1 * (r * r * r - ra * ra * ra) / 3; };
    double k = ALPHA * E / (1 - NU), w = rb * rb - ra * ra;
    auto sr = [&](double r) { return k / (r * r) * ((r * r - ra * ra) / w * I(rb) - I(r)); };
    auto st = [&](double r) { return k / (r * r) * ((r * r + ra * ra) / w * I(rb) + I(r) - T(r) * r * r); };
    auto sz = [&](double r) { return k * (2 * NU * I(rb) / w - T(r)); };
    auto u = [&](double r) { return r * (st(r) - NU * (sr(r) + sz(r))) / E + ALPHA * T(r) * r; };

    Problem P;
    fill_heated(P, b, AXISYMMETRIC, [&](double x, double) { return T(x); });
    Model& M = P.M;
    for (int n = 1; n <= M.NNODES; ++n)
        if (M.COORD(2, n) == 0.0 || M.COORD(2, n) == 10.0) M.UBAR(2, n) = 0.0;
    solve_heated(P);

    CylinderErrors err{};
    double scale = std::max(std::fabs(st(ra)), std::fabs(st(rb)));
    err.points = largest_over_points(P, [&](int e, int p) {
                     double r = P.R.XP(p, e);
                     return std::max({std::fabs(P.R.SIGV(1, p, e) - sr(r)), std::fabs(P.R.SIGV(4, p, e) - st(r)),
                                      std::fabs(P.R.SIGV(2, p, e) - sz(r)), std::fabs(P.R.SIGV(3, p, e))});
                 }) /
                 scale;
    // The element means: a linear element's stresses swing about the exact
    // curve from point to point, SIGZ most, as under pressure alone.
    for (int e = 1; e <= M.NELEMS; ++e) {
        int np = points_of(M, e);
        double r = 0.0, s[4] = {};
        for (int p = 1; p <= np; ++p) {
            r += P.R.XP(p, e) / np;
            for (int q = 0; q < 4; ++q) s[q] += P.R.SIGV(q + 1, p, e) / np;
        }
        err.means = std::max({err.means, std::fabs(s[0] - sr(r)), std::fabs(s[3] - st(r)), std::fabs(s[1] - sz(r))});
    }
    err.means /= scale;
    double umax = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        double r = M.COORD(1, n);
        err.u = std::max(err.u, std::fabs(P.K->F(2 * n - 1) - u(r)));
        umax = std::max(umax, std::fabs(u(r)));
    }
    err.u /= umax;
    std::printf("heated cylinder, %s, %d cells across: radial displacement error %.2e, stress error %.2e at the "
                "points, %.2e in the element means (of the largest hoop stress %.2f)\n",
                kind.name, cells, err.u, err.points, err.means, scale);
    return err;
}

// Halving the cells must shrink every error (at least at the first order of
// the linear elements' stresses): a wrong thermal load would leave an error
// that does not go.
TEST_P(HeatedCylinder, ConvergesToTheClosedForm) {
    const Kind& kind = GetParam();
    CylinderErrors coarse = heated_cylinder(kind, 8), fine = heated_cylinder(kind, 16);
    EXPECT_LT(fine.u, 0.6 * coarse.u);
    EXPECT_LT(fine.points, 0.6 * coarse.points);
    EXPECT_LT(fine.means, 0.6 * coarse.means);
    bool linear = kind.nodes <= 4;
    EXPECT_LT(fine.u, linear ? 3e-3 : 2e-5);
    EXPECT_LT(fine.means, linear ? 4e-2 : 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeatedCylinder, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
