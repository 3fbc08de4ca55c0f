// How far the solutions can be trusted: for each model, the condition
// estimate and the digits it trusts on both systems, beside the true error
// of each system's displacements against a reference solved in quadruple
// precision (__float128, 113-bit significand: LDL' without pivoting of the
// same assembled system, banded once the nodes are ordered along the
// model's longer extent). The error is the largest |x - x_ref| over the
// largest |x_ref|, the measure the README uses.
//
//   build/bench/planefe_bench_trust               the built-in models
//   build/bench/planefe_bench_trust MODEL.dat ... models of the dense capacities
//
// The built-in models are the README's examples and generated ones: a soft
// clamped square carrying a stiff one (contrasts 1E4 to 1E12), cantilever
// strips, the 60 x 50 cantilever grid of the benchmark and the tests' grid
// with clockwise elements. Figures only, never a pass or fail.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "solver/conditioning.hpp"
#include "solver/solve_gj.hpp"
#include "support/models.hpp"

namespace {

using namespace planefe;
using Quad = __float128;

// Reads, assembles and solves a model file on one system, quietly.
void solve_file(const std::string& path, Problem& P, std::vector<double>* K, std::vector<double>* F) {
    Files S;
    S.con.out = std::fopen("/dev/null", "w");
    S.err = S.con.out;
    std::string why;
    if (!S.input.open(path, why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        std::exit(1);
    }
    read_model(S, P);
    assemble(S, P);
    if (K) {
        K->assign(P.dense.KGLOB.begin(), P.dense.KGLOB.end());
        *F = P.dense.FGLOB;
    }
    solve(S, P);
    std::fclose(S.con.out);
}

// The reference: LDL' of the assembled system in quadruple precision, the
// equations ordered node by node along the longer extent of the model.
std::vector<double> reference(const Model& M, const std::vector<double>& K, const std::vector<double>& F) {
    int n = M.neq();
    std::vector<int> nodes(static_cast<std::size_t>(M.NNODES));
    std::iota(nodes.begin(), nodes.end(), 1);
    double wx = 0, wy = 0;
    for (int k = 1; k <= M.NNODES; ++k) {
        wx = std::max(wx, std::fabs(M.COORD(1, k) - M.COORD(1, 1)));
        wy = std::max(wy, std::fabs(M.COORD(2, k) - M.COORD(2, 1)));
    }
    int along = wx >= wy ? 1 : 2;
    std::stable_sort(nodes.begin(), nodes.end(), [&](int a, int b) { return M.COORD(along, a) < M.COORD(along, b); });
    std::vector<int> eq(static_cast<std::size_t>(n));  // new -> old, 0-based
    for (int k = 0; k < M.NNODES; ++k)
        for (int d = 0; d < 2; ++d) eq[static_cast<std::size_t>(2 * k + d)] = 2 * (nodes[static_cast<std::size_t>(k)] - 1) + d;
    auto a = [&](int i, int j) {
        return K[static_cast<std::size_t>(eq[static_cast<std::size_t>(j)]) * n + eq[static_cast<std::size_t>(i)]];
    };
    int band = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (a(i, j) != 0.0) {
                band = std::max(band, i - j);
                break;
            }
    std::vector<Quad> L(static_cast<std::size_t>(n) * (band + 1), 0), D(static_cast<std::size_t>(n));
    auto l = [&](int i, int j) -> Quad& { return L[static_cast<std::size_t>(i) * (band + 1) + (j - i + band)]; };
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - band); j <= i; ++j) l(i, j) = a(i, j);
    for (int j = 0; j < n; ++j) {
        Quad d = l(j, j);
        for (int k = std::max(0, j - band); k < j; ++k) d -= l(j, k) * l(j, k) * D[static_cast<std::size_t>(k)];
        D[static_cast<std::size_t>(j)] = d;
        for (int i = j + 1; i <= std::min(n - 1, j + band); ++i) {
            Quad s = l(i, j);
            for (int k = std::max(0, i - band); k < j; ++k) s -= l(i, k) * l(j, k) * D[static_cast<std::size_t>(k)];
            l(i, j) = s / d;
        }
    }
    std::vector<Quad> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = F[static_cast<std::size_t>(eq[static_cast<std::size_t>(i)])];
    for (int i = 0; i < n; ++i)
        for (int k = std::max(0, i - band); k < i; ++k) y[static_cast<std::size_t>(i)] -= l(i, k) * y[static_cast<std::size_t>(k)];
    for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] /= D[static_cast<std::size_t>(i)];
    for (int i = n - 1; i >= 0; --i)
        for (int k = i + 1; k <= std::min(n - 1, i + band); ++k) y[static_cast<std::size_t>(i)] -= l(k, i) * y[static_cast<std::size_t>(k)];
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(eq[static_cast<std::size_t>(i)])] = static_cast<double>(y[static_cast<std::size_t>(i)]);
    return x;
}

double error(const std::vector<double>& x, const std::vector<double>& ref) {
    double e = 0, big = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        e = std::max(e, std::fabs(x[i] - ref[i]));
        big = std::max(big, std::fabs(ref[i]));
    }
    return e / big;
}

// A soft clamped square (E = 1) carrying a stiff one (E = k), its free top corner pushed sideways.
std::string stiff_on_soft(const std::string& k) {
    return "STIFF ON SOFT " + k +
           "\nNODES\n6\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 1 2 0\n6 0 2 0\nELEMENTS\n2\n1 4 1 2\n1 2 3 4\n2 4 2 2\n"
           "4 3 5 6\nMATERIALS\n1 1 1.0 0.3 0 1\n2 1 " +
           k + " 0.3 0 1\nSUPPORTS\n2\n1 1\n1 1 0 0\n2 1\n1 1 0 0\nFORCES\n1\n5 1.0 0.0\nACCELERATION\n0 0 1\n";
}

// A cantilever strip of n cells w x h, clamped at x = 0, pulled down at its tip.
std::string strip(int n, double h) {
    std::ostringstream s;
    s << "STRIP " << n << "\nNODES\n" << 2 * (n + 1) << "\n";
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= n; ++i) s << j * (n + 1) + i + 1 << " " << i << " " << j * h << " 0\n";
    s << "ELEMENTS\n" << n << "\n";
    for (int i = 1; i <= n; ++i) s << i << " 4 1 2\n" << i << " " << i + 1 << " " << i + n + 2 << " " << i + n + 1 << "\n";
    s << "MATERIALS\n1 1 210000 0.3 0 1\nSUPPORTS\n2\n1 1\n1 1 0 0\n" << n + 2 << " 1\n1 1 0 0\nFORCES\n1\n"
      << 2 * n + 2 << " 0 -1\nACCELERATION\n0 0 1\n";
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> models;  // name, path
    char dir[] = "/tmp/planefe-trust-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    auto add = [&](const std::string& name, const std::string& text) {
        std::string path = std::string(dir) + "/" + std::to_string(models.size()) + ".dat";
        std::ofstream(path) << text;
        models.push_back({name, path});
    };
    if (argc > 1) {
        for (int k = 1; k < argc; ++k) models.push_back({argv[k], argv[k]});
    } else {
        for (const char* ex : {"beam", "cook", "cylinder", "mixed", "hole", "beam8", "ring6"})
            models.push_back({ex, std::string(PLANEFE_SOURCE_DIR) + "/examples/" + ex + ".dat"});
        for (const char* k : {"1.0E4", "1.0E6", "1.0E8", "1.0E10", "1.0E12"}) add(std::string("stiff on soft ") + k, stiff_on_soft(k));
        add("strip 200 x 0.25", strip(200, 0.25));
        add("strip 1000 x 1", strip(1000, 1.0));
        add("strip 2499 x 1 (the benchmark's)", strip(2499, 1.0));
        support::Grid g;
        g.nx = 60, g.ny = 50, g.props = "2.1E5 0.3 7.8E-9 1.0", g.force = "0.0 -100.0", g.acc = "9810.0 0.0 -1.0";
        add("grid 60 x 50 (the benchmark's)", support::grid_model(g));
        support::Grid c;
        c.nx = 12, c.ny = 7, c.force = "3.0 -5.0", c.acc = "9.81 0.3 -1.0", c.clockwise_every = 3, c.skew_y = 0.1;
        add("clockwise elements (the tests')", support::grid_model(c));
    }
    std::printf("%-34s %6s | %-28s | %-28s\n", "model", "NEQ", "exact: condition digits error", "sparse: condition digits error");
    for (const auto& [name, path] : models) {
        Problem exact, sparse;
        sparse.solver = SolverChoice::sparse;
        std::vector<double> K, F;
        solve_file(path, exact, &K, &F);
        solve_file(path, sparse, nullptr, nullptr);
        if (exact.M.NNODES > MAXNOD || exact.M.NELEMS > MAXEL) {
            std::printf("%-34s beyond the dense capacities\n", name.c_str());
            continue;
        }
        std::vector<double> ref = reference(exact.M, K, F);
        auto cell = [&](const Problem& P) {
            char text[64];
            if (P.K->IERR == IERR_SINGULAR)
                std::snprintf(text, sizeof text, "%9s %6s %9s", "singular", "", "");
            else
                std::snprintf(text, sizeof text, "%9.2e %6.2f %9.2e", P.K->conditioning.condition,
                              trusted_digits(P.K->conditioning.condition), error(P.K->FGLOB, ref));
            return std::string(text);
        };
        std::printf("%-34s %6d | %-28s | %-28s\n", name.c_str(), exact.M.neq(), cell(exact).c_str(), cell(sparse).c_str());
        std::fflush(stdout);
    }
    for (const auto& [name, path] : models)
        if (path.rfind(dir, 0) == 0) ::unlink(path.c_str());
    ::rmdir(dir);
    return 0;
}
