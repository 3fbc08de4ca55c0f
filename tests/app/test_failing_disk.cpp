// Failing file systems. In every case an existing report keeps its bytes
// unless the run succeeds, and no temporary file is left behind. Tests run as
// root, so where permission bits matter the program runs as an unprivileged
// user (65534), for whom the bits hold.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

using namespace fixtures;
using namespace support;

namespace {

// Standard input ended while the file layer asked for another name for a
// unit whose open failed: the message names the file and the reason.
std::string console_eof(int unit, const std::string& file, const std::string& why) {
    return error_report(6010, "READ", "console",
                        "end of standard input while a file name for unit " + std::to_string(unit) +
                            " was expected (the " + (unit == 1 ? "input" : "report") + " file " + file +
                            " cannot be opened: " + why + ")");
}

std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? real : path;
}

// A report that cannot be opened, typed or named by the command line, ends
// the run before the analysis when no other name can come: the console as
// it has always been (the typed name, blank for a command-line name), then
// the file and the system's reason on the standard error. Nothing is made
// or changed in the folder.
TEST(FailingDisk, ReportThatCannotBeOpenedEndsTheRunBeforeTheAnalysis) {
    struct Case {
        const char* what;
        std::string name;
        std::string why;          // "" for the folder's own refusal, filled in below
        bool read_only_folder = false;
        bool read_only_file = false;
    } cases[] = {
        {"a folder that does not exist", "nodir/o.rep", "No such file or directory"},
        {"a folder", "sub", "Is a directory"},
        {"a link into a folder that does not exist", "dangling.rep", "No such file or directory"},
        {"a read-only file", "old.rep", "Permission denied", false, true},
        {"a new file in a read-only folder", "new.rep", "Permission denied", true},
        // It could only be rewritten in place, which a run ended part-way
        // would leave half done: refused, naming the folder.
        {"an old report in a read-only folder", "old.rep", "", true},
    };
    for (const Case& c : cases) {
        for (bool typed_name : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (typed_name ? ", typed" : ", on the command line"));
            Scene s;
            ASSERT_EQ(::mkdir((s.dir / "sub").c_str(), 0777), 0);
            ASSERT_EQ(::symlink("gone/o.rep", (s.dir / "dangling.rep").c_str()), 0);
            ASSERT_EQ(::chmod((s.dir / "old.rep").c_str(), c.read_only_file ? 0444 : 0666), 0);
            if (c.read_only_folder) {
                ASSERT_EQ(::chmod(s.dir.path.c_str(), 0555), 0);
            }
            std::string why = c.why.empty() ? "no file can be made in its folder " + real_path(s.dir.path) +
                                                  ": Permission denied"
                                            : c.why;
            Options opt;
            opt.unprivileged = true;
            if (!typed_name) opt.args = {"model.dat", c.name};
            Result r = run_planefe(s.dir.path, typed_name ? typed("model.dat", c.name) : typed("", ""), opt);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, BANNER + "\n FILE " + (typed_name ? c.name : "") + " NON APRIBILE " + ASK + "2? \n");
            EXPECT_EQ(r.err, console_eof(2, c.name, why));
            EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
            EXPECT_EQ(list(s.dir.path),
                      (std::vector<std::string>{"dangling.rep", "model.dat", "old.rep", "sub"}));
            EXPECT_EQ(list(s.dir / "sub"), std::vector<std::string>{});
        }
    }
}

// A name that can still come keeps the dialogue as it is: an argument left
// is tried at once (a failure ends the run before the analysis too), a line
// still on standard input is read when the report is first needed.
TEST(FailingDisk, ReportNamedAgainByWhatIsLeft) {
    Scene s;
    Options opt;
    opt.args = {"nodir/other.rep"};
    Result arg = run_planefe(s.dir.path, typed("model.dat", "nodir/o.rep"), opt);
    EXPECT_EQ(arg.status, 1);
    EXPECT_EQ(arg.out, BANNER + "\n FILE nodir/o.rep NON APRIBILE \n");
    EXPECT_EQ(arg.err, error_report(6001, "OPEN", "nodir/other.rep",
                                    "the report file cannot be opened: No such file or directory"));

    Result line = run_planefe(s.dir.path, typed("model.dat", "nodir/o.rep") + "old.rep\n");
    EXPECT_EQ(line.status, 0) << line.err;
    EXPECT_EQ(line.out, BANNER + "\n FILE nodir/o.rep NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

std::string write_error(const std::string& file, const std::string& why) {
    return error_report(6301, "WRITE", file, "the report cannot be written: " + why);
}

// The file-size limit stops the report part-way, as a full disk does.
TEST(FailingDisk, DiskFillsWhileTheReportIsWritten) {
    ASSERT_GT(good_report().size(), 1024u);
    Scene s;
    Options opt;
    opt.file_limit = 1024;
    Result r = run_planefe(s.dir.path, typed("model.dat", "old.rep"), opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER + "\n" + PROGRESS + "\n");
    EXPECT_EQ(r.err, write_error("old.rep", "File too large"));
    EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

// A report that is a device is written directly; this one is always full.
TEST(FailingDisk, ReportOnAFullDevice) {
    Scene s;
    Result r = run_planefe(s.dir.path, typed("model.dat", "/dev/full"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, write_error("/dev/full", "No space left on device"));
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

// A real full disk, where a small memory file system can be mounted.
TEST(FailingDisk, FullFileSystem) {
    Scene s;
    std::string mnt = s.dir / "mnt";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0777), 0);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4k,mode=0777") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    write_file(mnt + "/old.rep", OLD_REPORT);
    Result r = run_planefe(s.dir.path, typed("model.dat", "mnt/old.rep"));
    std::string after = read_file(mnt + "/old.rep");
    std::vector<std::string> names = list(mnt);
    ::umount(mnt.c_str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, write_error("mnt/old.rep", "No space left on device"));
    EXPECT_EQ(after, OLD_REPORT);
    EXPECT_EQ(names, std::vector<std::string>{"old.rep"});
}

TEST(FailingDisk, InputNamesThatAreFolders) {
    Scene s;
    ASSERT_EQ(::mkdir((s.dir / "sub").c_str(), 0777), 0);
    // The dialogue's open fails; the file layer then asks, and the typed name
    // is a folder too.
    Result typed_twice = run_planefe(s.dir.path, typed("sub", "old.rep") + "sub\n");
    EXPECT_EQ(typed_twice.status, 1);
    EXPECT_EQ(typed_twice.out, BANNER + "\n FILE sub NON APRIBILE " + ASK + "1? \n");
    EXPECT_EQ(typed_twice.err, error_report(6001, "OPEN", "sub", "the input file cannot be opened: is a directory"));
    // Named by the command line instead, after the typed name failed.
    Options opt;
    opt.args = {"sub"};
    Result by_argument = run_planefe(s.dir.path, typed("none.dat", "old.rep"), opt);
    EXPECT_EQ(by_argument.status, 1);
    EXPECT_EQ(by_argument.err, typed_twice.err);
    EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
}

TEST(FailingDisk, InputFileMissingOrUnreadable) {
    Scene s;
    // A name whose file is gone: a link left dangling.
    ASSERT_EQ(::symlink("gone.dat", (s.dir / "link.dat").c_str()), 0);
    Result gone = run_planefe(s.dir.path, typed("link.dat", "old.rep"));
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, BANNER + "\n FILE link.dat NON APRIBILE " + ASK + "1? \n");
    EXPECT_EQ(gone.err, console_eof(1, "link.dat", "No such file or directory"));

    // Permission bits stop an unprivileged reader.
    write_file(s.dir / "secret.dat", GOOD_MODEL);
    ASSERT_EQ(::chmod((s.dir / "old.rep").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((s.dir / "secret.dat").c_str(), 0), 0);
    Options opt;
    opt.unprivileged = true;
    Result secret = run_planefe(s.dir.path, typed("secret.dat", "old.rep"), opt);
    EXPECT_EQ(secret.status, 1);
    EXPECT_EQ(secret.out, BANNER + "\n FILE secret.dat NON APRIBILE " + ASK + "1? \n");
    EXPECT_EQ(secret.err, console_eof(1, "secret.dat", "Permission denied"));

    // A file that opens but whose reading fails: the process's own memory
    // file gives an input/output error at its start.
    Options mem;
    mem.args = {"/proc/self/mem"};
    Result device = run_planefe(s.dir.path, typed("", "old.rep"), mem);
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, error_report(6108, "READ", "/proc/self/mem",
                                       "the file cannot be read: Input/output error (line 1)"));
    EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"link.dat", "model.dat", "old.rep", "secret.dat"}));
}

}  // namespace
