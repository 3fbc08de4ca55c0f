// The sections after the acceleration record, through the real executable
// with piped input: files without them read and run as before whatever
// follows their acceleration record; each load case's results are those of
// a model of that case alone, to the byte on the exact system; combinations
// are the sums of their cases; the bundled example keeps its report; bad
// data gets its error report with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/read_model.hpp"
#include "app/run.hpp"
#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"
#include "support/reports.hpp"

using namespace fixtures;
using namespace planefe;
using namespace support;

namespace {

struct Outcome {
    Result r;
    std::string report;
};

// The run of a model on one process, or on `ranks` ranks of mpirun.
Outcome run_text(const std::string& model, std::vector<std::string> options = {}, int ranks = 0) {
    Folder dir;
    write_file(dir / "model.dat", model);
    write_file(dir / "old.rep", OLD_REPORT);
    support::Options opt;
    opt.args = std::move(options);
    std::string typed_names = typed("model.dat", "old.rep");
    Result r = ranks ? run_planefe_mpi(ranks, dir.path, typed_names, opt) : run_planefe(dir.path, typed_names, opt);
    return {r, read_file(dir / "old.rep")};
}

// ------------------------------------------------ files of before the sections

// Whatever follows the acceleration record of a file, unless its first line
// that is not blank is a section line, is not read: the run is the run of the
// file without it, to the byte.
TEST(LoadCases, TextAfterTheAccelerationIsIgnoredUnlessASectionStarts) {
    Outcome plain = run_text(GOOD_MODEL);
    ASSERT_EQ(plain.r.status, 0) << plain.r.err;
    const char* const tails[] = {
        "\n\nnotes on the model\n",
        "*** end of the model ***\n",
        "* CASE wind\n",
        "*END\n*CASE wind\n*FORCES\n1\n3 1.0 0.0\n",  // a section only after another line
        "  \n\t\n*case wind\n",                       // keywords are upper case
        "*CASES wind\n",
        "*EXPANSION:\n1\n1 1.0\n",
        "\x01\x02garbage",
    };
    for (const char* tail : tails) {
        SCOPED_TRACE(tail);
        Outcome r = run_text(std::string(GOOD_MODEL) + tail);
        EXPECT_EQ(r.r.status, plain.r.status);
        EXPECT_EQ(r.r.out, plain.r.out);
        EXPECT_EQ(r.r.err, plain.r.err);
        EXPECT_TRUE(r.report == plain.report);
    }
}

// ----------------------------------------------- every case as its own model

// A wall of quadrilaterals (isotropic steel) under a row of triangles (a ply
// at 25 degrees), both expanding; held at the left edge, on a roller and a
// spring at the right. The main sections' loads, the supports' values and
// the sections after the acceleration record are given apart.
std::string wall(const std::string& forces, const std::string& roller, const std::string& acc,
                 const std::string& extension) {
    std::string s =
        "Wall of two materials\nNODES\n12\n"
        "1 0.0 0.0 0.0\n2 2.0 0.0 0.0\n3 4.0 0.0 0.0\n4 6.0 0.0 0.0\n"
        "5 0.0 1.5 0.0\n6 2.0 1.5 0.0\n7 4.0 1.5 0.0\n8 6.0 1.5 0.0\n"
        "9 0.0 3.0 0.0\n10 2.0 3.0 0.0\n11 4.0 3.0 0.0\n12 6.0 3.0 0.0\n"
        "ELEMENTS\n9\n"
        "1 4 1 2\n1 2 6 5\n2 4 1 3\n2 3 7 6\n3 4 1 2\n3 4 8 7\n"
        "4 3 2 1\n5 6 10\n5 3 2 1\n5 10 9\n6 3 2 1\n6 7 11\n7 3 2 1\n6 11 10\n"
        "8 3 2 1\n7 8 12\n9 3 2 1\n7 12 11\n"
        "MATERIALS\n1 1 210000.0 0.3 7.85E-9 1.0\n2 1 140000.0 0.3 1.6E-9 1.0\n"
        "SUPPORTS\n5\n1 1\n1 1 0.0 0.0\n5 1\n1 0 0.0 0.0\n9 1\n1 1 0.0 0.0\n4 1\n0 1 0.0 " +
        roller + "\n12 2\n0.0 4000.0\nFORCES\n" + forces + "ACCELERATION\n" + acc + "\n";
    return s + "*EXPANSION\n2\n1 1.2E-5\n2 3.0E-6\n*ORTHOTROPIC\n1\n2 140000.0 9000.0 9500.0 0.3 0.28 0.42 4500.0 25.0\n" +
           extension;
}

const std::string DEAD_FORCES = "1\n12 0.0 -50.0\n", DEAD_ACC = "9810.0 0.0 -1.0";
const std::string WIND_FORCES = "2\n9 100.0 0.0\n5 50.0 0.0\n", WIND_ACC = "2.0 1.0 0.0";
std::string temperatures() {
    std::string s = "12\n";
    for (int n = 1; n <= 12; ++n) {
        double x = 2.0 * ((n - 1) % 4), y = 1.5 * ((n - 1) / 4);
        s += std::to_string(n) + " " + std::to_string(10.0 + 5.0 * x + 3.0 * y) + "\n";
    }
    return s;
}

const std::string CASES = "*BASE dead\n*CASE wind\n*FORCES\n" + WIND_FORCES + "*ACCELERATION\n" + WIND_ACC +
                          "\n*CASE settle\n*DISPLACEMENTS\n1\n4 0 1 0.0 -0.002\n*CASE heat\n*TEMPERATURES\n" +
                          temperatures() + "*COMBINATION all\n4\ndead 1.2\nwind 0.5\nsettle 1.0\nheat 0.8\n";
const std::string MODEL = wall(DEAD_FORCES, "0.0", DEAD_ACC, CASES);

// The results of the report's n-th set (from 0): displacements, strains and
// stresses, reactions.
std::string results_of(const std::string& report, int n) {
    std::size_t at = 0;
    for (int k = 0; k <= n; ++k) {
        at = report.find(" SPOSTAMENTI NODALI\r\n", at + (k ? 1 : 0));
        if (at == std::string::npos) return "<no set " + std::to_string(n) + ">";
    }
    std::size_t end = report.find(" =================================================", at);
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// On the exact system each case's right-hand side is solved by the very
// operations that solve it alone, and its results are recovered alike: the
// results of each case are those of the model of that case alone, to the
// byte. The sets reuse a row kept for another case's prescribed value, and a
// spring's reaction.
TEST(LoadCases, EachCaseGivesTheResultsOfItsModelAlone) {
    Outcome all = run_text(MODEL);
    ASSERT_EQ(all.r.status, 0) << all.r.err;
    EXPECT_EQ(all.r.err, "");
    const std::string alone[] = {
        wall(DEAD_FORCES, "0.0", DEAD_ACC, ""),
        wall(WIND_FORCES, "0.0", WIND_ACC, ""),
        wall("0\n", "-0.002", "0.0 0.0 1.0", ""),
        wall("0\n", "0.0", "0.0 0.0 1.0", "*TEMPERATURES\n" + temperatures()),
    };
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        Outcome one = run_text(alone[c]);
        ASSERT_EQ(one.r.status, 0) << one.r.err;
        std::string mine = results_of(all.report, c);
        ASSERT_NE(mine.find(" REAZIONI VINCOLARI\r\n"), std::string::npos) << mine;
        EXPECT_TRUE(mine == results_of(one.report, 0));
    }
    // The report heads each set with its name.
    for (const char* head : {"CASO DI CARICO dead", "CASO DI CARICO wind", "CASO DI CARICO settle",
                             "CASO DI CARICO heat", "COMBINAZIONE all"})
        EXPECT_NE(all.report.find(std::string(" ") + head + "\r\n"), std::string::npos) << head;
}

// The model read, assembled and solved in this process on the chosen system.
struct Solved {
    Problem P;
    explicit Solved(const std::string& text, SolverChoice solver) {
        Folder tmp;
        write_file(tmp / "model.dat", text);
        Files S;
        S.con.out = std::fopen("/dev/null", "w");
        S.err = S.con.out;
        std::string why;
        EXPECT_TRUE(S.input.open(tmp / "model.dat", why)) << why;
        P.solver = solver;
        read_model(S, P);
        assemble(S, P);
        solve(S, P);
        std::fclose(S.con.out);
        EXPECT_EQ(P.K->IERR, 1);
    }
};

// A combination's displacements, strains, stresses and reactions are the
// sums of its cases' times the factors, temperatures and prescribed values
// included (to rounding: the combination recovers its summed displacements).
TEST(LoadCases, CombinationIsTheSumOfItsCases) {
    Solved s(MODEL, SolverChoice::exact);
    const double factor[] = {1.2, 0.5, 1.0, 0.8};
    std::vector<double> u, eps, sig, react;
    for (int c = 0; c < 4; ++c) {
        recover(s.P, c);
        auto add = [&](std::vector<double>& sum, const auto& v) {
            sum.resize(v.size(), 0.0);
            for (std::size_t k = 0; k < v.size(); ++k) sum[k] += factor[c] * v[k];
        };
        add(u, std::vector<double>(s.P.K->rhs(c), s.P.K->rhs(c) + s.P.K->neq()));
        add(eps, s.P.R.EPS);
        add(sig, s.P.R.SIG);
        add(react, s.P.R.reactions);
    }
    ReportSet comb = recover(s.P, 4);
    ASSERT_NE(comb.combination, nullptr);
    auto apart = [](const auto& a, const std::vector<double>& b) {
        double d = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
        return d / largest(b);
    };
    std::vector<double> cu(comb.U, comb.U + s.P.K->neq());
    double du = apart(cu, u), de = apart(s.P.R.EPS, eps), ds = apart(s.P.R.SIG, sig),
           dr = apart(s.P.R.reactions, react);
    std::printf("combination against the sum of its cases: displacement %.2e, strain %.2e, stress %.2e, reaction "
                "%.2e apart\n",
                du, de, ds, dr);
    EXPECT_LT(du, 1e-14);
    EXPECT_LT(de, 1e-13);
    EXPECT_LT(ds, 1e-12);
    EXPECT_LT(dr, 1e-12);
}

// The sparse factor and the iterative system's one preconditioner serve
// every case: each case's displacements agree with the exact system's (the
// iterative system's to its tolerance), and so do the iterative system's
// report on one process and its digits on two ranks (each case's
// prescribed values and temperatures, the spring, the orthotropic ply and
// the combination through its own elimination). The wind pushes free nodes
// here: where a case's loads go almost all to the supports, the penalty holds
// them only to their load over 1e18, not small against that case's own
// displacements, and the exact system's digits show it.
TEST(LoadCases, SparseAndIterativeSystemsSolveEveryCase) {
    std::string cases = CASES;
    cases.replace(cases.find(WIND_FORCES), WIND_FORCES.size(), "2\n10 100.0 0.0\n6 50.0 0.0\n");
    const std::string model = wall(DEAD_FORCES, "0.0", DEAD_ACC, cases);
    // The runs first: mpirun refuses to start from a process that has
    // started MPI itself, as the iterative system in this one does below.
    Outcome e = run_text(model, {"--solver", "exact"}), i = run_text(model, {"--solver", "iterative"}),
            two = run_text(model, {"--solver", "iterative"}, 2);
    ASSERT_EQ(i.r.status, 0) << i.r.err;
    ASSERT_EQ(two.r.status, 0) << two.r.err;
    EXPECT_EQ(i.r.out, e.r.out);
    EXPECT_EQ(two.r.out, e.r.out);
    EXPECT_EQ(two.r.err, "");
    expect_same_report(e.report, i.report, "one process", 1e-8);
    expect_same_digits(i.report, two.report, "two ranks");
    Solved exact(model, SolverChoice::exact);
    int neq = exact.P.K->neq();
    for (SolverChoice system : {SolverChoice::sparse, SolverChoice::iterative}) {
        Solved other(model, system);
        ASSERT_EQ(other.P.K->neq(), neq);
        for (int c = 0; c < 4; ++c) {
            std::vector<double> a(exact.P.K->rhs(c), exact.P.K->rhs(c) + neq);
            for (int k = 0; k < neq; ++k)
                EXPECT_NEAR(other.P.K->rhs(c)[k], a[static_cast<std::size_t>(k)], 1e-10 * largest(a))
                    << "system " << static_cast<int>(system) << ", case " << c << ", equation " << k + 1;
        }
    }
}

// The report does not depend on the thread count.
TEST(LoadCases, ReportDoesNotDependOnThreads) {
    Outcome one = run_text(MODEL, {"--threads", "1"}), four = run_text(MODEL, {"--threads", "4"});
    ASSERT_EQ(one.r.status, 0) << one.r.err;
    EXPECT_EQ(four.r.out, one.r.out);
    EXPECT_TRUE(four.report == one.report);
}

// ------------------------------------------------------- the bundled example

TEST(LoadCases, BundledExampleGivesTheCommittedReport) {
    const std::string dir = std::string(PLANEFE_SOURCE_DIR) + "/examples/";
    Outcome r = run_text(read_file(dir + "cases.dat"));
    EXPECT_EQ(r.r.status, 0);
    EXPECT_EQ(r.r.err, "");
    EXPECT_EQ(r.r.out, BANNER +
                           "\nLETTO NODI         15\nLETTO EL          8\nLETTO MAT          2\nLETTO VINC          4\n"
                           "LETTO FORZE          1\nLETTO FORZE INERZIALI\nLETTO DILATAZIONI          2\n"
                           "LETTO MAT. ORTOTROPI          1\nLETTO CASI          4\nLETTO COMBINAZIONI          1\n"
                           " \n..... SOLUZIONE ......NEQ=         30\n");
    EXPECT_TRUE(r.report == read_file(dir + "cases.rep")) << "the report differs from examples/cases.rep";
}

// ----------------------------------------------------------------- bad data

struct Bad {
    const char* what;
    std::string tail;  // after GOOD_MODEL's 24 lines
    int code;
    std::string message;
    std::string material = "";  // GOOD_MODEL's material line (13) instead
};

std::vector<Bad> bad_data() {
    return {
        {"a case name repeated", "*CASE wind\n*CASE gust\n*CASE wind\n", 6203,
         "the name 'wind' is repeated: a load case has it (line 27)"},
        {"a combination named as a case", "*BASE dead\n*COMBINATION dead\n", 6203,
         "the name 'dead' is repeated: a load case has it (line 26)"},
        {"a case named as the unnamed base", "*CASE BASE\n", 6203,
         "the name 'BASE' is repeated: a load case has it (line 25)"},
        {"a temperature for a node that does not exist", "*TEMPERATURES\n2\n1 10.0\n5 10.0\n", 6201,
         "temperature change for node 5, which does not exist (the node count is 4) (line 28)"},
        {"a compliance not positive definite in plane stress",
         "*ORTHOTROPIC\n1\n1 10000.0 140000.0 140000.0 0.3 0.3 0.3 5000.0 0.0\n", 6203,
         "the compliance of orthotropic material 1 is not positive definite: 1 - NU12 NU21 = -0.26 is not positive "
         "(NU21 = NU12 E2/E1 = 4.2) (line 27)"},
        {"a compliance not positive definite in plane strain",
         "*ORTHOTROPIC\n1\n1 1000.0 1000.0 1000.0 0.6 0.6 0.6 400.0 10.0\n", 6203,
         "the compliance of orthotropic material 1 is not positive definite: 1 - NU12 NU21 - NU23 NU32 - NU13 NU31 - "
         "2 NU21 NU32 NU13 = -0.512 is not positive (line 27)",
         "1 2 210000.0 0.3 0.0 1.0"},
        {"a shear modulus that is not positive", "*ORTHOTROPIC\n1\n1 10000.0 10000.0 1.0 0.3 0.3 0.3 0.0 0.0\n", 6203,
         "the compliance of orthotropic material 1 is not positive definite: G12 = 0 is not positive (line 27)"},
        {"a combination of a case that does not exist", "*CASE wind\n*COMBINATION both\n2\nwind 1.0\ngust 1.0\n", 6203,
         "combination 'both' names 'gust', which is not a load case given before it (line 29)"},
        {"the base case's forces in a section", "*FORCES\n1\n3 1.0 0.0\n", 6203,
         "*FORCES before the first *CASE: the base case's forces are those of the force section (line 25)"},
        {"a case's sections after a combination", "*CASE wind\n*COMBINATION c\n1\nwind 2.0\n*TEMPERATURES\n0\n",
         6203, "*TEMPERATURES after a combination: a case's sections follow its *CASE line (line 29)"},
        {"a prescribed value where the supports leave the node free", "*CASE s\n*DISPLACEMENTS\n1\n3 1 0 0.1 0.0\n",
         6203, "node 3 is not held in x by the supports: every case shares their pattern (line 28)"},
        {"an unknown section after a known one", "*CASE wind\n*LOADS\n", 6203,
         "unknown section '*LOADS'; the sections are *EXPANSION, *ORTHOTROPIC, *BASE, *CASE, *FORCES, *ACCELERATION, "
         "*DISPLACEMENTS, *TEMPERATURES, *COMBINATION (line 26)"},
        {"a line that starts no section", "*CASE wind\n*FORCES\n0\n3 1.0 0.0\n", 6203,
         "a section line such as *CASE NAME expected, found '3' (line 28)"},
        {"a case without a name", "*CASE\n", 6203, "*CASE needs a name (line 25)"},
        {"a name of other characters", "*CASE wind/gust\n", 6203,
         "the name 'wind/gust' of *CASE: a name is made of letters, digits and the characters _ . + - (line 25)"},
        {"an expansion of a material no element uses", "*EXPANSION\n1\n2 1.0E-5\n", 6201,
         "material number 2 is above the material count 1 (line 27)"},
    };
}

TEST(LoadCases, BadDataIsNamedWithItsLine) {
    for (const Bad& b : bad_data()) {
        SCOPED_TRACE(b.what);
        std::string model = GOOD_MODEL;
        if (!b.material.empty()) model = with_line(model, 13, b.material);
        Outcome r = run_text(model + b.tail);
        EXPECT_EQ(r.r.status, 1);
        EXPECT_EQ(r.r.err, error_report(b.code, "READ", "model.dat", b.message));
        EXPECT_EQ(r.report, OLD_REPORT);
    }
}

}  // namespace
