// The bundled examples, run by the real program: each report must be the
// committed one byte for byte, the console the dialogue and progress lines of
// the model, with nothing on the error stream and exit status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

namespace {

const std::string EXAMPLES = std::string(PLANEFE_SOURCE_DIR) + "/examples/";

struct Example {
    const char* name;
    int nodes, elems, mats, supports, forces;
};

const Example EXAMPLE_LIST[] = {
    {"beam", 105, 80, 1, 5, 5},
    {"cook", 25, 16, 1, 5, 5},
    {"cylinder", 22, 10, 1, 11, 2},
    {"mixed", 12, 9, 2, 4, 2},
    {"hole", 255, 224, 1, 30, 9},
    {"beam8", 85, 20, 1, 5, 5},
    {"ring6", 33, 10, 1, 11, 3},
};

void PrintTo(const Example& x, std::ostream* os) { *os << x.name; }

std::string count_line(const char* text, int count) {
    char field[16];
    std::snprintf(field, sizeof field, "%11d", count);
    return std::string(text) + field + "\n";
}

// What the console shows for a run that reads the model and writes the report.
std::string console(const Example& x) {
    return fixtures::BANNER + "\n" +
           count_line("LETTO NODI", x.nodes) + count_line("LETTO EL", x.elems) + count_line("LETTO MAT", x.mats) +
           count_line("LETTO VINC", x.supports) + count_line("LETTO FORZE", x.forces) + "LETTO FORZE INERZIALI\n" +
           " \n" + count_line("..... SOLUZIONE ......NEQ=", 2 * x.nodes);
}

class Examples : public ::testing::TestWithParam<Example> {};

// The names typed at the prompts, the files in the working folder.
TEST_P(Examples, TypedNamesGiveTheCommittedReport) {
    const Example& x = GetParam();
    support::Folder tmp;
    const std::string& dir = tmp.path;
    std::string dat = std::string(x.name) + ".dat", rep = std::string(x.name) + ".rep";
    support::write_file(dir + "/" + dat, support::read_file(EXAMPLES + dat));
    support::Result r = support::run_planefe(dir, dat + "\n" + rep + "\n");
    EXPECT_EQ(r.out, console(x));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::string expected = support::read_file(EXAMPLES + rep);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(support::read_file(dir + "/" + rep) == expected) << "the report differs from examples/" << rep;
}

// Blank names: the file layer takes the paths from the command line.
TEST_P(Examples, PathsOnTheCommandLineGiveTheCommittedReport) {
    const Example& x = GetParam();
    support::Folder tmp;
    const std::string& dir = tmp.path;
    std::string rep = dir + "/" + x.name + ".rep";
    support::Result r = support::run_planefe("", "\n\n", {.args = {EXAMPLES + x.name + ".dat", rep}});
    EXPECT_EQ(r.out, console(x));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::read_file(rep) == support::read_file(EXAMPLES + x.name + ".rep"))
        << "the report differs from examples/" << x.name << ".rep";
}

// The quadratic examples take the sparse system by default; on the exact
// path they give the reports of the plain Gauss-Jordan elimination, kept
// beside the tests.
TEST(Examples, QuadraticExamplesOnTheExactPath) {
    for (const char* name : {"beam8", "ring6"}) {
        support::Folder tmp;
        std::string rep = tmp.path + "/" + name + ".rep";
        support::Result r =
            support::run_planefe("", "\n\n", {.args = {"--solver", "exact", EXAMPLES + name + ".dat", rep}});
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.status, 0) << name;
        std::string exact = support::read_file(std::string(PLANEFE_SOURCE_DIR) + "/tests/app/exact/" + name + ".rep");
        ASSERT_FALSE(exact.empty()) << name;
        EXPECT_TRUE(support::read_file(rep) == exact) << name << ": the exact report differs";
        EXPECT_FALSE(support::read_file(EXAMPLES + name + ".rep") == exact)
            << name << ": the example's report is not the sparse system's";
    }
}

// The sparse system's reports within the capacities do not depend on the
// processor: the BLAS, whose kernels are chosen for the processor at hand and
// sum in their own order, is not called. Its oldest x86-64 kernels stand in
// for another machine (elsewhere the variable is not looked at).
TEST(Examples, QuadraticExamplesWhateverTheBlasKernel) {
    for (const char* name : {"beam8", "ring6"}) {
        support::Folder tmp;
        std::string rep = tmp.path + "/" + name + ".rep";
        support::Result r = support::run_planefe(
            "", "\n\n", {.args = {EXAMPLES + name + ".dat", rep}, .env = {{"OPENBLAS_CORETYPE", "Prescott"}}});
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_TRUE(support::read_file(rep) == support::read_file(EXAMPLES + name + ".rep"))
            << name << ": the report differs from the example's with the BLAS's oldest kernels";
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, Examples, ::testing::ValuesIn(EXAMPLE_LIST),
                         [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

}  // namespace
