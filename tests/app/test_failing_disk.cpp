// Failing file systems and the file layer's naming dialogue. In every case an
// existing report keeps its bytes unless the run succeeds, and no temporary
// file is left behind. Tests run as root, so where permission bits matter the
// program runs as an unprivileged user (65534), for whom the bits hold.
#include <gtest/gtest.h>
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

// The progress of GOOD_MODEL after its first record, which shows whole when
// it follows an open prompt and is the next line otherwise.
const std::string PROGRESS =
    "LETTO NODI          4\n"
    "LETTO EL          1\n"
    "LETTO MAT          1\n"
    "LETTO VINC          2\n"
    "LETTO FORZE          1\n"
    "LETTO FORZE INERZIALI\n"
    " \n"
    "..... SOLUZIONE ......NEQ=          8";

const std::string ASK = "\nFile name missing or blank - please enter file name\nUNIT ";

// The report of GOOD_MODEL from a run in an ordinary folder.
const std::string& good_report() {
    static const std::string text = [] {
        Folder dir;
        write_file(dir / "model.dat", GOOD_MODEL);
        Result r = run_planefe(dir.path, typed("model.dat", "new.rep"));
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(dir / "new.rep");
    }();
    return text;
}

// A folder holding the model and an old report.
struct Scene {
    Folder dir;
    Scene() {
        write_file(dir / "model.dat", GOOD_MODEL);
        write_file(dir / "old.rep", OLD_REPORT);
    }
};

std::string console_eof(int unit) {
    return error_report(6010, "READ", "console",
                        "end of standard input while a file name for unit " + std::to_string(unit) +
                            " was expected");
}

TEST(FailingDisk, ReportFolderThatDoesNotExist) {
    Scene s;
    Result r = run_planefe(s.dir.path, typed("model.dat", "nodir/o.rep"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER + "\n FILE nodir/o.rep NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(r.err, console_eof(2));
    EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

TEST(FailingDisk, ReadOnlyReportFile) {
    Scene s;
    ASSERT_EQ(::chmod((s.dir / "old.rep").c_str(), 0444), 0);
    Options opt;
    opt.unprivileged = true;
    Result r = run_planefe(s.dir.path, typed("model.dat", "old.rep"), opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER + "\n FILE old.rep NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(r.err, console_eof(2));
    EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

// In a folder where no file may be made, a writable report is rewritten in
// place; a report that does not exist yet cannot be made.
TEST(FailingDisk, ReadOnlyFolder) {
    Scene s;
    ASSERT_EQ(::chmod((s.dir / "old.rep").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(s.dir.path.c_str(), 0555), 0);
    Options opt;
    opt.unprivileged = true;
    Result ok = run_planefe(s.dir.path, typed("model.dat", "old.rep"), opt);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    Result none = run_planefe(s.dir.path, typed("model.dat", "new.rep"), opt);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, BANNER + "\n FILE new.rep NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(none.err, console_eof(2));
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

// The same in a folder where no temporary file may be made: the report is
// rewritten in place, and the old one must come back when the write fails.
TEST(FailingDisk, DiskFillsWhileAReportIsRewrittenInPlace) {
    Scene s;
    ASSERT_EQ(::chmod((s.dir / "old.rep").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(s.dir.path.c_str(), 0555), 0);
    Options opt;
    opt.unprivileged = true;
    opt.file_limit = 1024;
    Result r = run_planefe(s.dir.path, typed("model.dat", "old.rep"), opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, write_error("old.rep", "File too large"));
    EXPECT_EQ(read_file(s.dir / "old.rep"), OLD_REPORT);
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

TEST(FailingDisk, NamesThatAreFolders) {
    Scene s;
    ASSERT_EQ(::mkdir((s.dir / "sub").c_str(), 0777), 0);
    Result report = run_planefe(s.dir.path, typed("model.dat", "sub"));
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.out, BANNER + "\n FILE sub NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(report.err, console_eof(2));
    EXPECT_EQ(list(s.dir / "sub"), std::vector<std::string>{});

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
    EXPECT_EQ(gone.err, console_eof(1));

    // Permission bits stop an unprivileged reader.
    write_file(s.dir / "secret.dat", GOOD_MODEL);
    ASSERT_EQ(::chmod((s.dir / "old.rep").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((s.dir / "secret.dat").c_str(), 0), 0);
    Options opt;
    opt.unprivileged = true;
    Result secret = run_planefe(s.dir.path, typed("secret.dat", "old.rep"), opt);
    EXPECT_EQ(secret.status, 1);
    EXPECT_EQ(secret.out, BANNER + "\n FILE secret.dat NON APRIBILE " + ASK + "1? \n");
    EXPECT_EQ(secret.err, console_eof(1));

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

// The file layer's naming: typed at its prompt (empty lines ask again), or
// the command-line arguments in the order the opens need them.
TEST(FailingDisk, FallBackNamingForInputAndReport) {
    Scene s;
    Result input = run_planefe(s.dir.path, typed("", "old.rep") + "\n\nmodel.dat\n");
    EXPECT_EQ(input.status, 0) << input.err;
    EXPECT_EQ(input.out, BANNER + ASK + "1? " + ASK + "1? " + ASK + "1?  " + PROGRESS + "\n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    write_file(s.dir / "old.rep", OLD_REPORT);
    Result missing = run_planefe(s.dir.path, typed("none.dat", "old.rep") + "model.dat\n");
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.out, BANNER + "\n FILE none.dat NON APRIBILE " + ASK + "1?  " + PROGRESS + "\n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    write_file(s.dir / "old.rep", OLD_REPORT);
    Result report = run_planefe(s.dir.path, typed("model.dat", "nodir/x.rep") + "old.rep\n");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, BANNER + "\n FILE nodir/x.rep NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    // The blank report name is named inside its open, before the input file's
    // first read takes the next argument.
    write_file(s.dir / "old.rep", OLD_REPORT);
    Options opt;
    opt.args = {"old.rep", "model.dat"};
    Result args = run_planefe(s.dir.path, typed("none.dat", ""), opt);
    EXPECT_EQ(args.status, 0) << args.err;
    EXPECT_EQ(args.out, BANNER + "\n FILE none.dat NON APRIBILE \n" + PROGRESS + "\n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

}  // namespace
