// How the companion tools write their outputs: through temporary files of
// unique names beside their targets (so that runs writing one name at once
// never mix, and a user's own files are left alone), through a symbolic link
// to its target, checked before the analysis, and nothing left behind by a
// full disk or a signal.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"
#include "support/watch.hpp"

using namespace support;

namespace {

const std::string HOLE = std::string(PLANEFE_SOURCE_DIR) + "/examples/hole.msh";

// planefe-mesh on the plate with a hole, titled `title`; `out` "" for the standard output.
Options mesh_run(const std::string& title, const std::string& out) {
    Options o;
    o.args = {"--title", title, "--material", "plate=1,210000,0.3,0,1", HOLE};
    if (!out.empty()) o.args.push_back(out);
    return o;
}

std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? real : path;
}

}  // namespace

// Runs that write one output at once: each ends well, the output is whole
// one of their models, and no temporary file is left. A file of the user's
// named as temporary files once were stays as it was.
TEST(ToolFiles, ConcurrentRunsWithOneOutputNameNeverMix) {
    Folder dir;
    write_file(dir / "out.dat.tmp", "the user's own file");
    constexpr int RUNS = 8;
    std::set<std::string> models;
    for (int k = 0; k < RUNS; ++k) {
        Result r = run(PLANEFE_MESH_EXE, dir.path, "", mesh_run("run " + std::to_string(k), ""));
        ASSERT_EQ(r.status, 0) << r.err;
        models.insert(r.out);
    }
    ASSERT_EQ(models.size(), static_cast<std::size_t>(RUNS));
    for (int round = 0; round < 5; ++round) {
        std::vector<detail::Child> children;
        for (int k = 0; k < RUNS; ++k)
            children.push_back(start(PLANEFE_MESH_EXE, dir.path, "", mesh_run("run " + std::to_string(k), "out.dat")));
        for (const detail::Child& c : children) {
            Result r = wait(c);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(models.count(read_file(dir / "out.dat")), 1u) << "round " << round << ": the output mixes runs";
        EXPECT_EQ(list(dir.path), (std::vector<std::string>{"out.dat", "out.dat.tmp"}));
    }
    EXPECT_EQ(read_file(dir / "out.dat.tmp"), "the user's own file");
}

// An output that is a symbolic link is written through to its target, which
// keeps its permissions; a link whose target does not exist yet makes it.
TEST(ToolFiles, OutputThroughASymbolicLink) {
    Folder dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0777), 0);
    write_file(dir / "real/model.dat", "old");
    ASSERT_EQ(::chmod((dir / "real/model.dat").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/model.dat", (dir / "link.dat").c_str()), 0);
    ASSERT_EQ(::symlink("real/new.dat", (dir / "dangling.dat").c_str()), 0);
    std::string model = run(PLANEFE_MESH_EXE, dir.path, "", mesh_run("plate", "")).out;
    for (const char* name : {"link.dat", "dangling.dat"}) {
        Result r = run(PLANEFE_MESH_EXE, dir.path, "", mesh_run("plate", name));
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is no longer a link";
    }
    EXPECT_EQ(read_file(dir / "real/model.dat"), model);
    EXPECT_EQ(read_file(dir / "real/new.dat"), model);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real/model.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(list(dir / "real"), (std::vector<std::string>{"model.dat", "new.dat"}));
}

// An output that cannot be made ends a tool before its analysis (nothing on
// the standard output, where the analysis's progress goes), with the reason.
TEST(ToolFiles, OutputsAreCheckedBeforeTheAnalysis) {
    Folder dir;
    write_file(dir / "model.dat", grid(4, 3));
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0555), 0);
    const std::string locked = "no file can be made in its folder " + real_path(dir / "locked") + ": Permission denied";
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {PLANEFE_VTK_EXE, {"model.dat", "nodir/out"},
         "planefe-vtk: error: nodir/out.vtu: the file cannot be written: no file can be made in its folder nodir: "
         "No such file or directory\n"},
        {PLANEFE_VTK_EXE, {"model.dat", "locked/out.vtu"},
         "planefe-vtk: error: locked/out.vtu: the file cannot be written: " + locked + "\n"},
        {PLANEFE_PLOT_EXE, {"model.dat", "sub"}, "planefe-plot: error: sub: the file cannot be written: Is a directory\n"},
        {PLANEFE_PLOT_EXE, {"model.dat", "locked/out.png"},
         "planefe-plot: error: locked/out.png: the file cannot be written: " + locked + "\n"},
        {PLANEFE_MESH_EXE, {"--material", "plate=1,1,0,0,1", HOLE, "locked/m.dat"},
         "planefe-mesh: error: locked/m.dat: the file cannot be written: " + locked + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Options opt;
        opt.args = c.args;
        opt.unprivileged = true;
        Result r = run(c.tool, dir.path, "", opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(list(dir.path), (std::vector<std::string>{"locked", "model.dat", "sub"}));
    EXPECT_EQ(list(dir / "locked"), std::vector<std::string>{});
}

// A file-size limit stops every tool's writing part-way, as a full disk
// does: the reason, status 1, the old outputs as they were, nothing else.
TEST(ToolFiles, FileSizeLimitLeavesTheOldOutputs) {
    Folder dir;
    write_file(dir / "model.dat", grid(12, 8));
    for (const char* f : {"m.dat", "out.vtu", "out_gauss.vtu", "out.svg"}) write_file(dir / f, "old");
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {PLANEFE_MESH_EXE, mesh_run("plate", "m.dat").args,
         "planefe-mesh: error: m.dat: the file cannot be written: File too large\n"},
        {PLANEFE_MESH_EXE, mesh_run("plate", "").args,
         "planefe-mesh: error: the standard output cannot be written: File too large\n"},
        {PLANEFE_VTK_EXE, {"model.dat", "out.vtu"}, "planefe-vtk: error: out.vtu: the file cannot be written: File too large\n"},
        {PLANEFE_PLOT_EXE, {"model.dat", "out.svg"}, "planefe-plot: error: out.svg: the file cannot be written: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.back());
        Options opt;
        opt.args = c.args;
        opt.file_limit = 4096;
        Result r = run(c.tool, dir.path, "", opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        for (const char* f : {"m.dat", "out.vtu", "out_gauss.vtu", "out.svg"}) EXPECT_EQ(read_file(dir / f), "old") << f;
        EXPECT_EQ(list(dir.path),
                  (std::vector<std::string>{"m.dat", "model.dat", "out.svg", "out.vtu", "out_gauss.vtu"}));
    }
}

// SIGTERM while a tool writes its grids: the temporary files go, the old
// grids stay, and the tool ends by the signal.
TEST(ToolFiles, SignalWhileWritingLeavesTheOldOutputs) {
#ifdef PLANEFE_SANITIZED
    const int n = 40;
#else
    const int n = 100;
#endif
    Folder dir;
    write_file(dir / "model.dat", grid(n, n));
    Options opt{.args = {"model.dat", "out.vtu", "--format", "ascii", "--solver", "sparse", "--threads", "1"}};
    ASSERT_EQ(run(PLANEFE_VTK_EXE, dir.path, "", opt).status, 0);
    const std::string complete = read_file(dir / "out.vtu") + read_file(dir / "out_gauss.vtu");
    std::optional<Result> r = signalled_while_writing(
        PLANEFE_VTK_EXE, dir.path, opt, ".out", SIGTERM,
        [&] {
            for (const char* f : {"out.vtu", "out_gauss.vtu"}) write_file(dir / f, "old");
        },
        [&] { return read_file(dir / "out.vtu") + read_file(dir / "out_gauss.vtu") == complete; });
    ASSERT_TRUE(r) << "every run ended before the signal reached it";
    EXPECT_EQ(r->status, 128 + SIGTERM) << r->err;
    for (const char* f : {"out.vtu", "out_gauss.vtu"}) EXPECT_EQ(read_file(dir / f), "old") << f;
    EXPECT_EQ(list(dir.path), (std::vector<std::string>{"model.dat", "out.vtu", "out_gauss.vtu"}));
}
