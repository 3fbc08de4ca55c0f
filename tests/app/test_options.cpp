// The command line: options anywhere among the file names, "--" ends them, and every
// malformed option is a usage error that names it.
#include <gtest/gtest.h>

#include "app/options.hpp"

using namespace planefe;

// Gives parse_options argument lists without a program name and checks both of its results: the
// returned text, empty on success and otherwise the usage message, and the Options filled through
// the second argument. Well-formed lines have their parsed fields compared; malformed ones only
// the message, so the state of Options after an error is left open.
TEST(Options, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        SolverChoice solver;
        // 0 is expected when --threads is not given; it can't be typed, since the accepted counts
        // start at 1.
        int threads;
        bool help, version;
        std::vector<std::string> files;
    };
    // The "--" itself is dropped from the files, and a lone "-" counts as a file name although
    // "-x" is an unknown option.
    const std::vector<Case> cases = {
        {{}, SolverChoice::automatic, 0, false, false, {}},
        {{"m.dat", "m.rep"}, SolverChoice::automatic, 0, false, false, {"m.dat", "m.rep"}},
        {{"--solver", "sparse", "m.dat"}, SolverChoice::sparse, 0, false, false, {"m.dat"}},
        {{"--solver=exact", "--threads", "3"}, SolverChoice::exact, 3, false, false, {}},
        {{"--threads=1", "--solver", "auto"}, SolverChoice::automatic, 1, false, false, {}},
        {{"--help"}, SolverChoice::automatic, 0, true, false, {}},
        {{"--version"}, SolverChoice::automatic, 0, false, true, {}},
        // Options before, between or after the file names; what follows "--" is a file name.
        {{"m.dat", "--solver", "sparse", "m.rep", "--threads=2"}, SolverChoice::sparse, 2, false, false,
         {"m.dat", "m.rep"}},
        {{"m.dat", "--", "--help", "r.rep"}, SolverChoice::automatic, 0, false, false, {"m.dat", "--help", "r.rep"}},
        {{"-"}, SolverChoice::automatic, 0, false, false, {"-"}},
    };
    // --units and --vtu-format are accepted here because --vtu is present too; without it each is
    // a usage error. The units keep their commas and spaces as one value.
    Options o;
    EXPECT_EQ(parse_options({"m.dat", "--vtu", "out", "--units=mm, N, MPa", "--vtu-format", "raw"}, o), "");
    EXPECT_EQ(o.vtu, "out");
    EXPECT_EQ(o.units, "mm, N, MPa");
    EXPECT_EQ(o.vtu_format, "raw");
    EXPECT_EQ(o.files, std::vector<std::string>{"m.dat"});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // A fresh object for each row: the --help row expects 0 threads, so a count kept from the
        // row before, 1, would fail it.
        Options o;
        EXPECT_EQ(parse_options(c.args, o), "");
        EXPECT_EQ(o.solver, c.solver);
        EXPECT_EQ(o.threads, c.threads);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.files, c.files);
    }
}

TEST(Options, UsageErrorsNameTheOption) {
    // Messages are compared whole, so rewording one breaks its row. The "xml" row includes --vtu
    // so that the bad format is its only fault.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "m.dat"}, "unknown option '-x'"},
        {{"m.dat", "--solver", "x"}, "option '--solver' takes exact, sparse or auto, not 'x'"},
        {{"--solver"}, "option '--solver' needs a value: exact, sparse or auto"},
        {{"--solver", "dense"}, "option '--solver' takes exact, sparse or auto, not 'dense'"},
        {{"--threads"}, "option '--threads' needs a value: a count of threads from 1 to 4096"},
        {{"--threads", "0"}, "option '--threads' takes a count of threads from 1 to 4096, not '0'"},
        {{"--threads=-2"}, "option '--threads' takes a count of threads from 1 to 4096, not '-2'"},
        {{"--threads", "99999999999"}, "option '--threads' takes a count of threads from 1 to 4096, not '99999999999'"},
        {{"--threads", "2x"}, "option '--threads' takes a count of threads from 1 to 4096, not '2x'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--vtu"}, "option '--vtu' needs a value: the name of the saved results"},
        {{"--vtu=out", "--vtu-format", "xml"}, "option '--vtu-format' takes ascii, raw or base64, not 'xml'"},
        {{"--units", "mm, N, MPa", "m.dat"}, "option '--units' belongs to --vtu, the saved results"},
        {{"--vtu-format=raw"}, "option '--vtu-format' belongs to --vtu, the saved results"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Options o;
        EXPECT_EQ(parse_options(args, o), message);
    }
}
