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
#include "support/reports.hpp"
#include "support/store.hpp"

#include "fem/loads.hpp"
#include "fem/supports.hpp"
#include "platform/workers.hpp"
#include "solver/sparse_system.hpp"

using namespace planefe;
using namespace fixtures;
using support::displacements;
using support::expect_same_report;
using support::largest;

TEST(SparseRun, ExamplesAndGeneratedModelsAgreeWithTheExactPath) {
    support::Folder tmp;
    std::vector<std::pair<std::string, std::string>> models;  // name, path
    for (const char* ex : {"beam", "cook", "cylinder", "mixed", "hole", "beam8", "ring6"})
        models.push_back({ex, std::string(PLANEFE_SOURCE_DIR) + "/examples/" + ex + ".dat"});
    for (const support::Variant& v : support::variants()) {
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
        expect_same_report(support::run_report(tmp.path, path, {"--solver", "exact"}),
                           support::run_report(tmp.path, path, {"--solver", "sparse"}), name);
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

// Beyond the capacities the supports' tests run beside the assembly: what
// they find ends the run as on a small model.
TEST(SparseRun, PartsThatNothingHoldsBeyondTheCapacitiesAreNamed) {
    struct Case {
        bool orphan;
        support::Clamp clamp;
        std::vector<std::string> options;
        const char* warning;
    };
    const Case cases[] = {
        {true, support::Clamp::edge, {}, "nothing holds node 2876 (it belongs to no element)"},
        {false, support::Clamp::none, {}, "nothing holds the model (it has no supports)"},
    };
    for (const Case& c : cases) {
        support::Folder tmp;
        support::Grid g;
        g.nx = 80;
        g.ny = 70;  // 5751 nodes
        g.orphan = c.orphan;
        g.clamp = c.clamp;
        support::write_file(tmp / "m.dat", support::grid_model(g));
        support::write_file(tmp / "old.rep", OLD_REPORT);
        support::Result r = support::run_planefe(tmp.path, "m.dat\nold.rep\n", {.args = c.options});
        EXPECT_EQ(r.status, 2) << c.warning;
        EXPECT_EQ(r.err, std::string("warning: the stiffness matrix is singular: ") + c.warning + "; no report is written\n");
        EXPECT_TRUE(support::read_file(tmp / "old.rep") == OLD_REPORT) << c.warning;
    }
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
    // A data limit counts the BLAS's buffers as well: the same end, at once
    // (the BLAS, denied them, would retry for ever).
    r = support::run_planefe(tmp.path, "m.dat\nold.rep\n",
                             {.args = {"--solver", "sparse"}, .data_limit = 1LL << 30, .time_limit = 30});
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
    const int n = support::PATCH_SIDE;
    Problem P;
    double worst = support::patch_test(P, P.sparse, n);
    ASSERT_GT(P.M.NNODES, MAXNOD);
    EXPECT_LT(worst, 1e-9 * 0.2 * n);
}

// Cook's membrane on 48 x 48 nine-node elements (9409 nodes, beyond the
// capacities) reaches the published converged deflection 23.96.
TEST(SparseRun, RefinedCookMembraneReachesThePublishedValue) {
    Problem P;
    double v = support::cook_membrane(P, P.sparse, 48);
    ASSERT_GT(P.M.NNODES, MAXNOD);
    std::printf("Cook membrane, 48 x 48 nine-node elements, sparse system: v(48,52) = %.4f\n", v);
    EXPECT_NEAR(v, 23.96, 0.01);
}
