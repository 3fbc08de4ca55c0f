// The sparse system in the run: the same report as the exact path wherever
// the printed digits allow it, displacements within 1e-10 of the largest,
// beyond the dense capacities checked against closed forms and published
// figures, and its own ways of failing: a singular matrix names where the
// factorisation stopped and writes no report, memory that cannot be had ends
// the run with F6500, the old report kept in both.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "app/read_model.hpp"
#include "app/run.hpp"
#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"
#include "support/store.hpp"

#include "fem/loads.hpp"
#include "fem/supports.hpp"
#include "platform/workers.hpp"
#include "solver/sparse_system.hpp"

using namespace planefe;
using namespace fixtures;

namespace {

// The displacements of a model file on the given system, in this process.
std::vector<double> displacements(const std::string& path, SolverChoice solver) {
    Files S;
    S.con.out = std::fopen("/dev/null", "w");
    S.err = S.con.out;
    std::string why;
    EXPECT_TRUE(S.input.open(path, why)) << path << ": " << why;
    Problem P;
    P.solver = solver;
    read_model(S, P);
    assemble(S, P);
    solve(S, P);
    std::fclose(S.con.out);
    EXPECT_EQ(P.K->IERR, 1) << path;
    return P.K->FGLOB;
}

// Assembly, loads, supports and solution of a model filled in place, on the sparse system.
void solve_sparse(Problem& P) {
    P.K = &P.sparse;
    EXPECT_EQ(support::assemble(P), "");
    load_cases(P);
    P.K->solve();
}

double largest(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// A number of the report and the unit of its last printed digit.
bool number(const std::string& token, double& value, double& unit) {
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

std::vector<std::string> words(const std::string& line) {
    std::istringstream s(line);
    std::vector<std::string> w;
    for (std::string t; s >> t;) w.push_back(t);
    return w;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// The two reports agree line by line: the same words, and numbers that differ
// by at most one unit of their last printed digit, or by 1e-9 of the largest
// number of their column in their section (values that are zero but for
// rounding are printed with all their noise).
void expect_same_report(const std::string& exact, const std::string& sparse, const std::string& what) {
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
            double tol = std::max(1.01 * std::max(ux, uy), 1e-9 * scale[{section[k], wa.size(), c}]);
            EXPECT_LE(std::fabs(x - y), tol) << what << " line " << k + 1 << ":\n" << a[k] << "\n" << b[k];
        }
    }
    EXPECT_LT(differing, static_cast<int>(a.size())) << what;
}

std::string run_report(const std::string& dir, const std::string& model, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.push_back(model);
    args.push_back("out.rep");
    support::Result r = support::run_planefe(dir, "\n\n", {.args = args});
    EXPECT_EQ(r.status, 0) << model << "\n" << r.err;
    return support::read_file(dir + "/out.rep");
}

struct Variant {
    const char* name;
    support::Grid g;
};

std::vector<Variant> variants() {
    std::vector<Variant> v;
    auto add = [&](const char* name, auto change) {
        support::Grid g;
        g.nx = 12;
        g.ny = 7;
        g.force = "3.0 -5.0";
        g.acc = "9.81 0.3 -1.0";
        change(g);
        v.push_back({name, g});
    };
    add("plane stress quadrilaterals", [](support::Grid&) {});
    add("skewed triangles, plane strain", [](support::Grid& g) { g.triangles = true, g.skew_x = 0.3, g.antype = 2; });
    add("axisymmetric, prescribed and springs", [](support::Grid& g) {
        g.antype = 3, g.x0 = 2.0, g.prescribed = true, g.springs = true, g.npg = 3;
    });
    add("clockwise elements (not positive definite)", [](support::Grid& g) { g.clockwise_every = 3, g.skew_y = 0.1; });
    add("three supports, one Gauss point", [](support::Grid& g) { g.clamp = support::Clamp::three, g.npg = 1; });
    return v;
}

}  // namespace

TEST(SparseRun, ExamplesAndGeneratedModelsAgreeWithTheExactPath) {
    support::Folder tmp;
    std::vector<std::pair<std::string, std::string>> models;  // name, path
    for (const char* ex : {"beam", "cook", "cylinder", "mixed", "hole", "beam8", "ring6"})
        models.push_back({ex, std::string(PLANEFE_SOURCE_DIR) + "/examples/" + ex + ".dat"});
    for (const Variant& v : variants()) {
        std::string path = tmp / (std::to_string(models.size()) + ".dat");
        support::write_file(path, support::grid_model(v.g));
        models.push_back({v.name, path});
    }
    for (const auto& [name, path] : models) {
        SCOPED_TRACE(name);
        std::vector<double> exact = displacements(path, SolverChoice::exact);
        std::vector<double> sparse = displacements(path, SolverChoice::sparse);
        ASSERT_EQ(exact.size(), sparse.size());
        double big = largest(exact);
        for (std::size_t k = 0; k < exact.size(); ++k)
            EXPECT_LE(std::fabs(exact[k] - sparse[k]), 1e-10 * big) << "equation " << k + 1;
        expect_same_report(run_report(tmp.path, path, {"--solver", "exact"}),
                           run_report(tmp.path, path, {"--solver", "sparse"}), name);
    }
}

// A node that nothing holds (the generated grid's orphan): both paths name
// it, the exact path writes its report and the sparse one none.
TEST(SparseRun, SingularMatrixNamesTheNodeAndKeepsTheOldReport) {
    support::Folder tmp;
    support::Grid g;
    g.orphan = true;
    support::write_file(tmp / "m.dat", support::grid_model(g));
    support::write_file(tmp / "old.rep", OLD_REPORT);
    support::Result r = support::run_planefe(tmp.path, "m.dat\nold.rep\n", {.args = {"--solver", "sparse"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "warning: the stiffness matrix is singular: nothing holds node 11 (it belongs to no element); no report "
              "is written\n");
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
    support::Result exact = support::run_planefe(tmp.path, "m.dat\nold.rep\n");
    EXPECT_EQ(exact.status, 2);
    EXPECT_EQ(exact.err, "warning: the stiffness matrix is singular: nothing holds node 11 (it belongs to no element)\n");
    EXPECT_TRUE(support::read_file(tmp / "old.rep") != OLD_REPORT);
}

// The sparse solver's library needs address space of its own: a run whose
// limit leaves too little ends with F6500 (and does not hang in the library).
TEST(SparseRun, MemoryThatCannotBeHadEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit allows";
#else
    support::Folder tmp;
    support::write_file(tmp / "m.dat", GOOD_MODEL);
    support::write_file(tmp / "old.rep", OLD_REPORT);
    support::Result r =
        support::run_planefe(tmp.path, "m.dat\nold.rep\n", {.args = {"--solver", "sparse"}, .memory_limit = 1LL << 30});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_report(6500, "ALLOCATE", "model store", "not enough memory for a model of 4 nodes and 1 elements"));
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
    // The exact system forced on a model whose dense table the limit cannot hold.
    support::Grid g;
    g.nx = 100;
    g.ny = 99;
    std::string big = support::grid_model(g);
    support::write_file(tmp / "big.dat", big);
    r = support::run_planefe(tmp.path, "big.dat\nold.rep\n", {.args = {"--solver", "exact"}, .memory_limit = 1LL << 30});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_report(6500, "ALLOCATE", "model store", "not enough memory for a model of 10100 nodes and 9900 elements"));
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);

    // Threads of 1 GB stacks in an address space that holds none of them
    // beside the library: the worker pools make do with fewer threads (the
    // same report), the BLAS, which cannot, ends the run with F6500 instead
    // of its runtime's own exit.
    support::write_file(tmp / "exact.rep", OLD_REPORT);
    support::Options few{.args = {"--threads", "8", "m.dat", "exact.rep"}, .memory_limit = 2LL << 30,
                         .stack_limit = 1LL << 30};
    r = support::run_planefe(tmp.path, "\n\n", few);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(support::read_file(tmp / "exact.rep"), good_report());
    // 30 x 30 cells: a factor whose BLAS calls take their threads (none
    // where the process may use one processor only), of 2 GB stacks here.
    if (planefe::sparse_blas_threads(planefe::available_processors()) < 2)
        GTEST_SKIP() << "one processor: the factorisation takes no BLAS thread";
    support::write_file(tmp / "g.dat", support::grid(30, 30));
    support::Options blas{.args = {"--solver", "sparse", "g.dat", "old.rep"}, .memory_limit = 3584LL << 20,
                          .stack_limit = 2LL << 30};
    r = support::run_planefe(tmp.path, "\n\n", blas);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_report(6500, "ALLOCATE", "model store", "not enough memory for a model of 961 nodes and 900 elements"));
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
#endif
}

// A model of no nodes: nothing to solve on either system, the same report.
TEST(SparseRun, ModelWithoutNodesIsTheSameOnBothSystems) {
    support::Folder tmp;
    support::write_file(tmp / "m.dat", "NOTHING\nNODES\n0\nELEMENTS\n0\nMATERIALS\nSUPPORTS\n0\nFORCES\n0\nACC\n0 0 1\n");
    support::Result exact = support::run_planefe(tmp.path, "\n\n", {.args = {"--solver", "exact", "m.dat", "e.rep"}});
    support::Result sparse = support::run_planefe(tmp.path, "\n\n", {.args = {"--solver", "sparse", "m.dat", "s.rep"}});
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(sparse.status, 0) << sparse.err;
    EXPECT_EQ(sparse.out, exact.out);
    EXPECT_EQ(sparse.err, exact.err);
    EXPECT_EQ(support::read_file(tmp / "s.rep"), support::read_file(tmp / "e.rep"));
    EXPECT_NE(support::read_file(tmp / "e.rep").find(" RISULTATI ANALISI\r\n"), std::string::npos);
}

// Beyond the capacities the run takes the sparse system by itself. A patch
// of skewed quadrilaterals (10^5 nodes in the Release build) whose boundary
// follows a linear field: every node takes the field, to rounding.
TEST(SparseRun, PatchTestBeyondTheCapacities) {
#if defined(PLANEFE_SANITIZED)
    const int n = 80;
#else
    const int n = 316;
#endif
    support::Mesh mesh;
    auto id = [&](int i, int j) { return j * (n + 1) + i + 1; };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            double wobble = (i % 3 == 1 && j % 2 == 1 && i < n && j < n) ? 0.2 : 0.0;
            mesh.xy.push_back({i + 0.3 * j + wobble, j + 0.1 * i - wobble});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) mesh.elems.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)}, 2});
    Problem P;
    Model& M = P.M;
    support::fill(M, mesh, {1, 210000.0, 0.3, 1.0});
    auto ux = [](double x, double y) { return 1e-3 + 2e-4 * x - 1e-4 * y; };
    auto uy = [](double x, double y) { return -2e-3 + 5e-5 * x + 3e-4 * y; };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            if (i == 0 || j == 0 || i == n || j == n) {
                int k = id(i, j);
                M.UBAR(1, k) = ux(M.COORD(1, k), M.COORD(2, k));
                M.UBAR(2, k) = uy(M.COORD(1, k), M.COORD(2, k));
            }
    ASSERT_GT(M.NNODES, MAXNOD);
    solve_sparse(P);
    ASSERT_EQ(P.K->IERR, 1);
    double worst = 0.0;
    for (int k = 1; k <= M.NNODES; ++k) {
        double x = M.COORD(1, k), y = M.COORD(2, k);
        worst = std::max({worst, std::fabs(P.K->F(2 * k - 1) - ux(x, y)), std::fabs(P.K->F(2 * k) - uy(x, y))});
    }
    EXPECT_LT(worst, 1e-9 * 0.2 * n);
}

// Cook's membrane on 48 x 48 nine-node elements (9409 nodes, beyond the
// capacities) reaches the published converged deflection 23.96.
TEST(SparseRun, RefinedCookMembraneReachesThePublishedValue) {
    const int N = 48;
    support::Block b = support::quadratic_block(N, N, QUAD9, 3, [](double s, double t) {
        double bottom = 44.0 * s, top = 44.0 + 16.0 * s;
        return std::array<double, 2>{48.0 * s, bottom + t * (top - bottom)};
    });
    Problem P;
    Model& M = P.M;
    support::fill(M, b.mesh, {1, 1.0, 1.0 / 3.0, 1.0});
    for (int j = 0; j <= 2 * N; ++j) M.UBAR(1, b.node(0, j)) = M.UBAR(2, b.node(0, j)) = 0.0;
    for (int e = 0; e < N; ++e) {
        std::array<double, 3> f = support::edge_forces(1.0 / N, 1.0, 1.0);
        for (int k = 0; k < 3; ++k) M.FNODE(2, b.node(2 * N, 2 * e + k)) += f[static_cast<std::size_t>(k)];
    }
    ASSERT_GT(M.NNODES, MAXNOD);
    solve_sparse(P);
    ASSERT_EQ(P.K->IERR, 1);
    double v = P.K->F(2 * b.node(2 * N, N));
    std::printf("Cook membrane, 48 x 48 nine-node elements, sparse system: v(48,52) = %.4f\n", v);
    EXPECT_NEAR(v, 23.96, 0.01);
}
