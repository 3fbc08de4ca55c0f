// How a run replaces its report: through a temporary file of a unique name
// beside it, so that runs writing one report at once each leave it whole; a
// link written through to its target; a signal while the report is written
// takes the temporary file with it and leaves the old report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <set>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"
#include "support/watch.hpp"

using namespace fixtures;
using namespace support;

namespace {

// The report takes long enough to write, on one thread, that a signal sent at
// the first write to its temporary file lands while it is written.
#ifdef PLANEFE_SANITIZED
constexpr int GRID = 40;
#else
constexpr int GRID = 100;
#endif

// A run ended by SIGTERM, SIGINT or SIGHUP while it writes its report ends
// by that signal (the status its caller expects of it).
TEST(ReportFile, SignalWhileTheReportIsWrittenLeavesTheOldReport) {
    Folder dir;
    write_file(dir / "model.dat", grid(GRID, GRID));
    Options opt;
    opt.args = {"--solver", "sparse", "--threads", "1", "model.dat", "old.rep"};
    ASSERT_EQ(run_planefe(dir.path, "\n\n", opt).status, 0);
    const std::string complete = read_file(dir / "old.rep");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::optional<Result> r = signalled_while_writing(
            PLANEFE_EXE, dir.path, opt, ".old.rep.", sig, [&] { write_file(dir / "old.rep", OLD_REPORT); },
            [&] { return read_file(dir / "old.rep") == complete; });
        ASSERT_TRUE(r) << "every run ended before the signal reached it";
        EXPECT_EQ(r->status, 128 + sig) << r->err;
        EXPECT_EQ(read_file(dir / "old.rep"), OLD_REPORT);
        EXPECT_EQ(list(dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
    }
}

// Runs of different models writing one report at once: each ends well, and
// the report is whole one of theirs.
TEST(ReportFile, ConcurrentRunsEachReplaceTheReportWhole) {
    Folder dir;
    constexpr int RUNS = 6;
    std::vector<std::string> models;
    std::set<std::string> reports;
    for (int k = 0; k < RUNS; ++k) {
        models.push_back(std::to_string(k) + ".dat");
        write_file(dir / models.back(), with_line(GOOD_MODEL, 22, std::string("3 ") + std::to_string(k + 1) + "00.0 -50.0"));
        ASSERT_EQ(run_planefe(dir.path, "\n\n", {.args = {models.back(), "r.rep"}}).status, 0);
        reports.insert(read_file(dir / "r.rep"));
    }
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(RUNS));
    for (int round = 0; round < 5; ++round) {
        std::vector<detail::Child> runs;
        for (int k = 0; k < RUNS; ++k)
            runs.push_back(start(PLANEFE_EXE, dir.path, "\n\n", {.args = {models[static_cast<std::size_t>(k)], "r.rep"}}));
        for (const detail::Child& c : runs) {
            Result r = wait(c);
            EXPECT_EQ(r.status, 0) << r.err;
        }
        EXPECT_EQ(reports.count(read_file(dir / "r.rep")), 1u) << "round " << round << ": the report mixes runs";
        EXPECT_EQ(list(dir.path).size(), static_cast<std::size_t>(RUNS) + 1) << "a temporary file is left";
    }
}

// A report that is a symbolic link is written through to its target, which
// keeps its permissions; the link stays a link.
TEST(ReportFile, ReportThroughALink) {
    Scene s;
    ASSERT_EQ(::mkdir((s.dir / "real").c_str(), 0777), 0);
    write_file(s.dir / "real/kept.rep", OLD_REPORT);
    ASSERT_EQ(::chmod((s.dir / "real/kept.rep").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/kept.rep", (s.dir / "link.rep").c_str()), 0);
    Result r = run_planefe(s.dir.path, typed("model.dat", "link.rep"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(s.dir / "real/kept.rep"), good_report());
    struct stat st {};
    ASSERT_EQ(::lstat((s.dir / "link.rep").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((s.dir / "real/kept.rep").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(list(s.dir / "real"), std::vector<std::string>{"kept.rep"});
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"link.rep", "model.dat", "old.rep", "real"}));
}

}  // namespace
