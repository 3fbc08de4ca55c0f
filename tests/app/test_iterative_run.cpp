// The iterative system in the run: displacements within 1e-10 of the largest
// of the exact path's and the same report wherever the printed digits allow
// it; the same console, errors and report on 1, 2 and 4 MPI ranks but for
// the last digits of the reactions and the noise of values that are zero but
// for rounding; beyond the dense capacities a patch test and Cook's membrane;
// its own ways of failing, each without a report, the old one kept; the
// choice of `auto`.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"
#include "support/reports.hpp"
#include "support/store.hpp"

using namespace planefe;
using namespace fixtures;

namespace {

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string example(const char* name) { return std::string(PLANEFE_SOURCE_DIR) + "/examples/" + name + ".dat"; }

}  // namespace

TEST(IterativeRun, ExamplesAndGeneratedModelsAgreeWithTheExactPath) {
    support::Folder tmp;
    std::vector<std::pair<std::string, std::string>> models;  // name, path
    for (const char* ex : {"beam", "cook", "cylinder", "mixed", "hole", "beam8", "ring6"}) models.push_back({ex, example(ex)});
    for (const support::Variant& v : support::variants()) {
        if (!v.positive_definite) continue;
        std::string path = tmp / (std::to_string(models.size()) + ".dat");
        support::write_file(path, support::grid_model(v.g));
        models.push_back({v.name, path});
    }
    for (const auto& [name, path] : models) {
        SCOPED_TRACE(name);
        std::vector<double> exact = support::displacements(path, SolverChoice::exact);
        std::vector<double> iterative = support::displacements(path, SolverChoice::iterative);
        ASSERT_EQ(exact.size(), iterative.size());
        double big = support::largest(exact);
        for (std::size_t k = 0; k < exact.size(); ++k)
            EXPECT_LE(std::fabs(exact[k] - iterative[k]), 1e-10 * big) << "equation " << k + 1;
        // The reactions, residuals of the iterations' solution, to 1e-8 of their largest.
        support::expect_same_report(support::run_report(tmp.path, path, {"--solver", "exact"}),
                                    support::run_report(tmp.path, path, {"--solver", "iterative"}),
                                    name, 1e-8);
    }
}

// One process without mpirun, and 1, 2 and 4 ranks: the console and the
// error stream to the byte; the report alike where the conditioning allows
// it (on one rank to the byte).
TEST(IterativeRun, OneTwoAndFourRanksGiveTheSameRun) {
    support::Folder tmp;
    support::write_file(tmp / "axi.dat", support::grid_model(support::variants()[2].g));
    for (const std::string& model : {example("beam8"), example("cases"), tmp / "axi.dat"}) {
        SCOPED_TRACE(model);
        std::vector<std::string> args = {"--solver", "iterative", model, "one.rep"};
        support::Result alone = support::run_planefe(tmp.path, "\n\n", {.args = args});
        ASSERT_EQ(alone.status, 0) << alone.err;
        EXPECT_EQ(alone.err, "");
        std::string report = support::read_file(tmp / "one.rep");
        for (int ranks : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(ranks) + " ranks");
            args.back() = "ranks.rep";
            support::Result r = support::run_planefe_mpi(ranks, tmp.path, "\n\n", {.args = args});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, alone.out);
            EXPECT_EQ(r.err, alone.err);
            std::string other = support::read_file(tmp / "ranks.rep");
            if (ranks == 1)
                EXPECT_TRUE(other == report);
            else
                support::expect_same_digits(report, other, model);
        }
    }
}

// Several ranks, run after run: the same parts (a partitioner with a fixed
// seed), and every sum over the ranks in one order (the rows that other
// ranks own, and the coarse operators' products), so the same report to the
// byte. Before, most pairs of runs of this model on 4 ranks differed in the
// reactions' last digits.
TEST(IterativeRun, RunsOnSeveralRanksRepeatToTheByte) {
    support::Folder tmp;
    support::write_file(tmp / "m.dat", support::bench_cantilever(99, 99));
    std::vector<std::string> reports;
    for (int run = 0; run < 3; ++run) {
        support::Result r =
            support::run_planefe_mpi(4, tmp.path, "\n\n", {.args = {"--solver", "iterative", "m.dat", "m.rep"}});
        ASSERT_EQ(r.status, 0) << r.err;
        reports.push_back(support::read_file(tmp / "m.rep"));
    }
    EXPECT_TRUE(reports[0] == reports[1]);
    EXPECT_TRUE(reports[0] == reports[2]);
}

// Beyond the capacities (10^5 nodes in the Release build): a patch of skewed
// quadrilaterals whose whole boundary follows a linear field, every node
// held to a value other than zero, takes the field at every node.
TEST(IterativeRun, PatchTestBeyondTheCapacities) {
    const int n = support::PATCH_SIDE;
    Problem P;
    double worst = support::patch_test(P, P.iterative, n);
    ASSERT_GT(P.M.NNODES, MAXNOD);
    EXPECT_LT(worst, 1e-9 * 0.2 * n);
}

// Cook's membrane on 48 x 48 nine-node elements (9409 nodes) reaches the
// published converged deflection 23.96.
TEST(IterativeRun, RefinedCookMembraneReachesThePublishedValue) {
    Problem P;
    EXPECT_NEAR(support::cook_membrane(P, P.iterative, 48), 23.96, 0.01);
}

namespace {

// A clamped grid of 5751 nodes with a square joined at its far top corner alone.
std::string hinged_grid() {
    support::Grid g;
    g.nx = 80;
    g.ny = 70;
    std::string m = support::grid_model(g);
    auto put = [&](const std::string& at, const std::string& with) { m.replace(m.find(at), at.size(), with); };
    put("NODES\n5751\n", "NODES\n5754\n");
    put("ELEMENTS\n5600\n", "5752 81.0 70.0 0.0\n5753 81.0 71.0 0.0\n5754 80.0 71.0 0.0\nELEMENTS\n5601\n");
    put("MATERIALS\n", "5601 4 1 2\n5751 5752 5753 5754\nMATERIALS\n");
    return m;
}

}  // namespace

// Each failure names what failed on the error stream, ends with its status
// and writes no report: a node that nothing holds (the generated grid's
// orphan), a structure whose supports leave it a rigid motion, a mechanism
// of two squares joined at one node (all three found by the supports' tests
// before the iterations), and elements all numbered clockwise (which the
// iterations find not positive definite).
TEST(IterativeRun, FailuresWriteNoReportAndKeepTheOldOne) {
    support::Grid orphan;
    orphan.orphan = true;
    support::Grid clockwise;
    clockwise.clockwise_every = 1;
    const std::string square =
        "FREE SQUARE PULLED APART\nNODES\n4\n1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 1.0 1.0 0.0\n4 0.0 1.0 0.0\n"
        "ELEMENTS\n1\n1 4 1 2\n1 2 3 4\nMATERIALS\n1 1 1000.0 0.3 0.0 1.0\nCONSTRAINTS\n0\n"
        "FORCES\n2\n2 10.0 0.0\n1 -10.0 0.0\nINERTIAL\n0.0 0.0 -1.0\n";
    const std::string hinge =
        "TWO SQUARES JOINED AT ONE NODE\nNODES\n7\n1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 1.0 1.0 0.0\n4 0.0 1.0 0.0\n"
        "5 2.0 1.0 0.0\n6 2.0 2.0 0.0\n7 1.0 2.0 0.0\nELEMENTS\n2\n1 4 1 2\n1 2 3 4\n2 4 1 2\n3 5 6 7\n"
        "MATERIALS\n1 1 1000.0 0.3 0.0 1.0\nCONSTRAINTS\n2\n1 1\n1 1 0.0 0.0\n2 1\n1 1 0.0 0.0\n"
        "FORCES\n1\n6 10.0 0.0\nINERTIAL\n0.0 0.0 -1.0\n";
    const std::string not_positive = error_report(
        6910, "SOLVE", "iterative system",
        "the stiffness matrix is not positive definite, which the conjugate gradients need: nothing holds the "
        "structure or a part of it (a mechanism), or clockwise or distorted elements, or negative springs; "
        "--solver sparse tells where; no report is written");
    struct Case {
        const char* name;
        std::string model;
        int status;
        std::string err;  // its end: the element warnings come first
    } cases[] = {
        {"orphan", support::grid_model(orphan), 2,
         "warning: the stiffness matrix is singular: nothing holds node 11 (it belongs to no element); no report "
         "is written\n"},
        {"rigid motion", square, 2,
         "warning: the stiffness matrix is singular: nothing holds the model (it has no supports); no report is "
         "written\n"},
        {"hinge", hinge, 2,
         "warning: the stiffness matrix is singular: the part of the model at node 5 can move: it is joined to the "
         "rest of the model at node 3 alone; no report is written\n"},
        {"clockwise", support::grid_model(clockwise), 3, not_positive},
        // Beyond the capacities, where the supports' tests run beside the assembly.
        {"hinge beyond the capacities", hinged_grid(), 2,
         "warning: the stiffness matrix is singular: the part of the model at node 5752 can move: it is joined to "
         "the rest of the model at node 5751 alone; no report is written\n"},
    };
    support::Folder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::write_file(tmp / "m.dat", c.model);
        support::write_file(tmp / "old.rep", OLD_REPORT);
        support::Result r = support::run_planefe(tmp.path, "m.dat\nold.rep\n", {.args = {"--solver", "iterative"}});
        EXPECT_EQ(r.status, c.status);
        ASSERT_GE(r.err.size(), c.err.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
        EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
    }
    // On two ranks the same, the message once, from rank 0 (mpirun adds its
    // own note of the status, before or after it).
    support::write_file(tmp / "m.dat", cases[0].model);
    support::Result r = support::run_planefe_mpi(2, tmp.path, "m.dat\nold.rep\n", {.args = {"--solver", "iterative"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(occurrences(r.err, cases[0].err), 1) << r.err;
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
}

// A rank other than 0 that cannot get the memory of its part of the
// matrix, inside the work that all ranks do together (here under a data
// limit of its own, the model of 10^5 nodes), ends the whole run at once:
// its message once, exit status 1, rank 0's dialogue as far as it came, the
// old report kept and no temporary file left.
TEST(IterativeRun, ARankShortOfMemoryEndsTheRun) {
#ifdef PLANEFE_SANITIZED
    GTEST_SKIP() << "the sanitizer's reservations exceed any data limit the ranks' parts could be held to";
#else
    support::Folder tmp;
    support::write_file(tmp / "m.dat", support::bench_cantilever(316, 316));
    support::write_file(tmp / "old.rep", OLD_REPORT);
    const std::vector<std::string> planefe = {PLANEFE_EXE, "--solver", "iterative", "m.dat", "old.rep"};
    support::Options opt;
    opt.time_limit = 60;
    opt.args = {"--allow-run-as-root", "--oversubscribe", "-np", "1"};
    opt.args.insert(opt.args.end(), planefe.begin(), planefe.end());
    for (const char* a : {":", "-np", "1", "prlimit", "--data=250000000"}) opt.args.push_back(a);
    opt.args.insert(opt.args.end(), planefe.begin(), planefe.end());
    support::Result r = support::run(PLANEFE_MPIRUN, tmp.path, "\n\n", opt);
    EXPECT_EQ(r.status, 1);
    support::Result alone = support::run_planefe(tmp.path, "\n\n", {.args = {"--solver", "iterative", "m.dat", "new.rep"}});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // The dialogue up to the solution's line, whose end comes after the solution.
    EXPECT_EQ(r.out, alone.out.substr(0, alone.out.find('\n', alone.out.find("..... SOLUZIONE"))));
    const std::string message =
        error_report(6500, "ALLOCATE", "iterative system",
                     "not enough memory on rank 1 of 2 for its part of the iterative system; the run ends on every rank");
    EXPECT_EQ(occurrences(r.err, message), 1) << r.err;
    EXPECT_EQ(occurrences(r.err, "run-time error"), 1) << r.err;
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(tmp.path)) files.push_back(f.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"m.dat", "new.rep", "old.rep"}));
#endif
}

// One process under a data limit that leaves the BLAS of the libraries no
// room for its buffer (which, denied it, would retry for ever): the run ends
// at once for want of memory, the old report kept.
TEST(IterativeRun, ADataLimitBelowTheLibrariesEndsTheRun) {
#ifdef PLANEFE_SANITIZED
    GTEST_SKIP() << "the sanitizer's reservations exceed the limit";
#else
    support::Folder tmp;
    support::write_file(tmp / "m.dat", GOOD_MODEL);
    support::write_file(tmp / "old.rep", OLD_REPORT);
    support::Result r = support::run_planefe(
        tmp.path, "m.dat\nold.rep\n", {.args = {"--solver", "iterative"}, .data_limit = 100LL << 20, .time_limit = 30});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_report(6500, "ALLOCATE", "model store", "not enough memory for a model of 4 nodes and 1 elements"));
    EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT);
#endif
}

// Under mpirun the systems of one process are refused, by rank 0 alone,
// before the dialogue (mpirun adds its own note of the status); auto takes
// the iterative system.
TEST(IterativeRun, MpirunTakesOnlyTheIterativeSystem) {
    support::Folder tmp;
    support::write_file(tmp / "m.dat", GOOD_MODEL);
    for (const char* solver : {"exact", "sparse"}) {
        support::Result r = support::run_planefe_mpi(2, tmp.path, "m.dat\nm.rep\n", {.args = {"--solver", solver}});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        std::string message =
            std::string("planefe: --solver ") + solver + " runs in one process; under mpirun only --solver iterative (or auto)\n";
        EXPECT_EQ(occurrences(r.err, message), 1) << r.err;
    }
    support::Result r = support::run_planefe_mpi(2, tmp.path, "m.dat\nauto.rep\n");
    EXPECT_EQ(r.status, 0) << r.err;
    support::Result i = support::run_planefe(tmp.path, "m.dat\nit.rep\n", {.args = {"--solver", "iterative"}});
    EXPECT_EQ(r.out, i.out);
    support::expect_same_digits(support::read_file(tmp / "it.rep"), support::read_file(tmp / "auto.rep"), "auto");
}

// auto: exact for linear elements within the capacities, sparse for
// quadratic ones and beyond, iterative where the sparse system's memory (4.1
// GB at 10^6 nodes) exceeds what the process may use or on more than one
// rank; a choice made by the user stands.
TEST(IterativeRun, AutoTakesTheIterativeSystemWhereTheFactorWouldNotFit) {
    auto model = [](int nodes, int kind = QUAD) {
        Model M;
        M.NNODES = nodes;
        M.NELEMS = nodes / 2;
        M.size_element_tables();
        for (int e = 1; e <= M.NELEMS; ++e) M.ELTYPE(e) = kind;
        return M;
    };
    const double GB = 1e9;
    struct Case {
        int nodes;
        SolverChoice asked;
        double memory;
        int ranks;
        SolverChoice taken;
        int kind = QUAD;
    } cases[] = {
        {5000, SolverChoice::automatic, 24 * GB, 1, SolverChoice::exact},
        {5000, SolverChoice::automatic, 24 * GB, 1, SolverChoice::sparse, QUAD8},
        {5000, SolverChoice::automatic, 24 * GB, 2, SolverChoice::iterative},
        {1000000, SolverChoice::automatic, 24 * GB, 1, SolverChoice::sparse},
        {1000000, SolverChoice::automatic, 3 * GB, 1, SolverChoice::iterative},
        {10000000, SolverChoice::automatic, 24 * GB, 1, SolverChoice::iterative},
        {10000000, SolverChoice::sparse, 24 * GB, 1, SolverChoice::sparse},
        {100, SolverChoice::iterative, 24 * GB, 1, SolverChoice::iterative},
        {100, SolverChoice::exact, 24 * GB, 4, SolverChoice::exact},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system_for(model(c.nodes, c.kind), c.asked, c.memory, c.ranks), c.taken)
            << c.nodes << " nodes of kind " << c.kind << ", " << c.memory / GB << " GB, " << c.ranks << " ranks";
}
