// Reports and displacements compared across the global systems: the
// displacements of a model file solved in this process, and two reports
// that agree to their printed digits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/run.hpp"
#include "support/files.hpp"
#include "support/models.hpp"
#include "support/process.hpp"
#include "support/store.hpp"

namespace support {

// The displacements of a model file on the given system, in this process.
inline std::vector<double> displacements(const std::string& path, planefe::SolverChoice solver) {
    planefe::Files S;
    S.con.out = std::fopen("/dev/null", "w");
    S.err = S.con.out;
    std::string why;
    EXPECT_TRUE(S.input.open(path, why)) << path << ": " << why;
    planefe::Problem P;
    P.solver = solver;
    if (const char* r = std::getenv("RTOL")) P.iterative.options.rtol = std::atof(r);
    planefe::read_model(S, P);
    planefe::assemble(S, P);
    planefe::solve(S, P);
    std::fclose(S.con.out);
    EXPECT_EQ(P.K->IERR, 1) << path;
    return P.K->FGLOB;
}

// Assembly, loads, supports and solution of a model filled in place, on the
// system K of P (the sparse or the iterative one).
inline void solve_on(planefe::Problem& P, planefe::GlobalSystem& K) {
    P.K = &K;
    EXPECT_EQ(assemble(P), "");
    planefe::load_cases(P);
    P.K->solve();
}

// The side of the patch test's square: 10^5 nodes in the Release build.
#if defined(PLANEFE_SANITIZED)
inline constexpr int PATCH_SIDE = 80;
#else
inline constexpr int PATCH_SIDE = 316;
#endif

// A patch of n x n skewed quadrilaterals whose whole boundary follows a
// linear field, every boundary node held to a value other than zero,
// solved on the system K of P: the largest departure of a node from the field.
inline double patch_test(planefe::Problem& P, planefe::GlobalSystem& K, int n) {
    Mesh mesh;
    auto id = [&](int i, int j) { return j * (n + 1) + i + 1; };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            double wobble = (i % 3 == 1 && j % 2 == 1 && i < n && j < n) ? 0.2 : 0.0;
            mesh.xy.push_back({i + 0.3 * j + wobble, j + 0.1 * i - wobble});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) mesh.elems.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)}, 2});
    planefe::Model& M = P.M;
    fill(M, mesh, {1, 210000.0, 0.3, 1.0});
    auto ux = [](double x, double y) { return 1e-3 + 2e-4 * x - 1e-4 * y; };
    auto uy = [](double x, double y) { return -2e-3 + 5e-5 * x + 3e-4 * y; };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            if (i == 0 || j == 0 || i == n || j == n) {
                int k = id(i, j);
                M.UBAR(1, k) = ux(M.COORD(1, k), M.COORD(2, k));
                M.UBAR(2, k) = uy(M.COORD(1, k), M.COORD(2, k));
            }
    solve_on(P, K);
    EXPECT_EQ(K.IERR, 1);
    double worst = 0.0;
    for (int k = 1; k <= M.NNODES; ++k) {
        double x = M.COORD(1, k), y = M.COORD(2, k);
        worst = std::max({worst, std::fabs(K.F(2 * k - 1) - ux(x, y)), std::fabs(K.F(2 * k) - uy(x, y))});
    }
    return worst;
}

// Cook's membrane on N x N nine-node elements, solved on the system K of P:
// the vertical deflection at the middle of the loaded edge.
inline double cook_membrane(planefe::Problem& P, planefe::GlobalSystem& K, int N) {
    Block b = quadratic_block(N, N, planefe::QUAD9, 3, [](double s, double t) {
        double bottom = 44.0 * s, top = 44.0 + 16.0 * s;
        return std::array<double, 2>{48.0 * s, bottom + t * (top - bottom)};
    });
    planefe::Model& M = P.M;
    fill(M, b.mesh, {1, 1.0, 1.0 / 3.0, 1.0});
    for (int j = 0; j <= 2 * N; ++j) M.UBAR(1, b.node(0, j)) = M.UBAR(2, b.node(0, j)) = 0.0;
    for (int e = 0; e < N; ++e) {
        std::array<double, 3> f = edge_forces(1.0 / N, 1.0, 1.0);
        for (int k = 0; k < 3; ++k) M.FNODE(2, b.node(2 * N, 2 * e + k)) += f[static_cast<std::size_t>(k)];
    }
    solve_on(P, K);
    EXPECT_EQ(K.IERR, 1);
    return K.F(2 * b.node(2 * N, N));
}

#ifdef PLANEFE_EXE
// The report of a run of the program on `model` with `options`, in `dir`.
inline std::string run_report(const std::string& dir, const std::string& model, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.push_back(model);
    args.push_back("out.rep");
    Result r = run_planefe(dir, "\n\n", {.args = args});
    EXPECT_EQ(r.status, 0) << model << "\n" << r.err;
    return read_file(dir + "/out.rep");
}
#endif

// The generated models that the systems are compared on.
struct Variant {
    const char* name;
    Grid g;
    bool positive_definite = true;
};

inline std::vector<Variant> variants() {
    std::vector<Variant> v;
    auto add = [&](const char* name, auto change, bool positive_definite = true) {
        Grid g;
        g.nx = 12;
        g.ny = 7;
        g.force = "3.0 -5.0";
        g.acc = "9.81 0.3 -1.0";
        change(g);
        v.push_back({name, g, positive_definite});
    };
    add("plane stress quadrilaterals", [](Grid&) {});
    add("skewed triangles out of the plane, plane strain",
        [](Grid& g) { g.triangles = true, g.skew_x = 0.3, g.z_wave = 0.25, g.antype = 2; });
    add("axisymmetric, prescribed and springs", [](Grid& g) {
        g.antype = 3, g.x0 = 2.0, g.prescribed = true, g.springs = true, g.npg = 3;
    });
    add("clockwise elements (not positive definite)", [](Grid& g) { g.clockwise_every = 3, g.skew_y = 0.1; }, false);
    add("three supports, one Gauss point", [](Grid& g) { g.clamp = Clamp::three, g.npg = 1; });
    return v;
}

inline double largest(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// A number of the report and the unit of its last printed digit.
inline bool number(const std::string& token, double& value, double& unit) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') return false;
    std::size_t point = token.find('.');
    std::size_t e = token.find_first_of("Ee");
    int digits = point == std::string::npos ? 0 : static_cast<int>((e == std::string::npos ? token.size() : e) - point - 1);
    int exponent = e == std::string::npos ? 0 : std::atoi(token.c_str() + e + 1);
    unit = std::pow(10.0, exponent - digits);
    return true;
}

inline std::vector<std::string> words(const std::string& line) {
    std::istringstream s(line);
    std::vector<std::string> w;
    for (std::string t; s >> t;) w.push_back(t);
    return w;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// The two reports agree line by line: the same words, and numbers that differ
// by at most one unit of their last printed digit, or by `relative` of the
// largest number of their column in their section (values that are zero but
// for rounding are printed with all their noise; the reactions with 16 digits).
inline void expect_same_report(const std::string& exact, const std::string& sparse, const std::string& what,
                               double relative = 1e-9) {
    std::vector<std::string> a = lines(exact), b = lines(sparse);
    ASSERT_EQ(a.size(), b.size()) << what;
    // Column scales per section; a section starts at a line that begins with a word.
    std::vector<int> section(a.size());
    std::map<std::tuple<int, std::size_t, std::size_t>, double> scale;
    int sec = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        std::vector<std::string> w = words(a[k]);
        double v, u;
        if (!w.empty() && !number(w[0], v, u)) ++sec;
        section[k] = sec;
        for (std::size_t c = 0; c < w.size(); ++c)
            if (number(w[c], v, u)) {
                double& s = scale[{sec, w.size(), c}];
                s = std::max(s, std::fabs(v));
            }
    }
    int differing = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        ++differing;
        std::vector<std::string> wa = words(a[k]), wb = words(b[k]);
        ASSERT_EQ(wa.size(), wb.size()) << what << " line " << k + 1 << ":\n" << a[k] << "\n" << b[k];
        for (std::size_t c = 0; c < wa.size(); ++c) {
            double x, ux, y, uy;
            if (!number(wa[c], x, ux) || !number(wb[c], y, uy)) {
                EXPECT_EQ(wa[c], wb[c]) << what << " line " << k + 1;
                continue;
            }
            double tol = std::max(1.01 * std::max(ux, uy), relative * scale[{section[k], wa.size(), c}]);
            EXPECT_LE(std::fabs(x - y), tol) << what << " line " << k + 1 << ":\n" << a[k] << "\n" << b[k];
        }
    }
    EXPECT_LT(differing, static_cast<int>(a.size())) << what;
}

// Two reports of the same system on different numbers of ranks: the same
// text but for the numbers of the reactions (within 1e-9 of the largest of
// their column: they are printed to 16 digits) and numbers that are zero but
// for rounding (below 1e-9 of the largest of their column in both).
inline void expect_same_digits(const std::string& a_text, const std::string& b_text, const std::string& what) {
    std::vector<std::string> a = lines(a_text), b = lines(b_text);
    ASSERT_EQ(a.size(), b.size()) << what;
    std::vector<int> section(a.size());
    std::vector<bool> reaction(a.size());
    std::map<std::tuple<int, std::size_t, std::size_t>, double> scale;
    int sec = 0;
    bool reactions = false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        std::vector<std::string> w = words(a[k]);
        double v, u;
        if (!w.empty() && !number(w[0], v, u)) ++sec;
        if (!w.empty() && w[0] == "REAZIONI") reactions = true;
        section[k] = sec;
        reaction[k] = reactions;
        for (std::size_t c = 0; c < w.size(); ++c)
            if (number(w[c], v, u)) {
                double& s = scale[{sec, w.size(), c}];
                s = std::max(s, std::fabs(v));
            }
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        std::vector<std::string> wa = words(a[k]), wb = words(b[k]);
        ASSERT_EQ(wa.size(), wb.size()) << what << " line " << k + 1 << ":\n" << a[k] << "\n" << b[k];
        for (std::size_t c = 0; c < wa.size(); ++c) {
            double x, ux, y, uy;
            if (wa[c] == wb[c]) continue;
            ASSERT_TRUE(number(wa[c], x, ux) && number(wb[c], y, uy)) << what << " line " << k + 1;
            double bound = 1e-9 * scale[{section[k], wa.size(), c}];
            if (reaction[k])
                EXPECT_LE(std::fabs(x - y), bound) << what << " line " << k + 1 << ":\n" << a[k] << "\n" << b[k];
            else
                EXPECT_LE(std::max(std::fabs(x), std::fabs(y)), bound)
                    << what << " line " << k + 1 << ", a printed digit differs:\n" << a[k] << "\n" << b[k];
        }
    }
}

}  // namespace support
