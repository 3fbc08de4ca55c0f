// A run ended by a signal while it writes its report: the temporary file goes
// with it, the old report stays, and the process ends by that signal (the
// status its caller expects of it).
#include <gtest/gtest.h>
#include <signal.h>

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

// The report takes long enough to write that a signal sent at the first
// write to its temporary file lands while it is written.
#ifdef PLANEFE_SANITIZED
constexpr int GRID = 40;
#else
constexpr int GRID = 200;
#endif

TEST(Interrupted, SignalWhileTheReportIsWrittenLeavesTheOldReport) {
    Folder dir;
    write_file(dir / "model.dat", grid(GRID, GRID));
    Options opt;
    opt.args = {"--solver", "sparse", "model.dat", "old.rep"};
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

}  // namespace
