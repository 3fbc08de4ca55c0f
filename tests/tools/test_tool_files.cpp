// How the companion tools write their outputs: through temporary files of
// unique names beside their targets (so that runs writing one name at once
// never mix, and a user's own files are left alone), through a symbolic link
// to its target, checked before the analysis, and nothing left behind by a
// full disk or a signal.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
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

// planefe-mesh on the quarter plate with a hole, held on its symmetry lines,
// titled `title`; `out` "" for the standard output.
Options mesh_run(const std::string& title, const std::string& out) {
    Options o;
    o.args = {"--title", title, "--material", "plate=1,210000,0.3,0,1", "--fix", "left=x", "--fix", "bottom=y", HOLE};
    if (!out.empty()) o.args.push_back(out);
    return o;
}

std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? real : path;
}

}  // namespace

// Runs that write one output at once: each ends well, the output is whole
// one of their models (its support groups beside it), and no temporary file
// is left. A file of the user's named as temporary files once were stays as
// it was.
TEST(ToolFiles, ConcurrentRunsWithOneOutputNameNeverMix) {
    Folder dir;
    write_file(dir / "out.dat.tmp", "the user's own file");
    constexpr int RUNS = 8;
    const std::string GROUPS = "planefe-mesh support groups of out.dat: \"NAME\", the direction held, the nodes\n"
                               "\"left\" x 3 6 61 62 63 64 65 66 67 68 69 70 71 72 73\n"
                               "\"bottom\" y 1 4 21 22 23 24 25 26 27 28 29 30 31 32 33\n";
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
        EXPECT_EQ(read_file(dir / "out.groups"), GROUPS);
        EXPECT_EQ(list(dir.path), (std::vector<std::string>{"out.dat", "out.dat.tmp", "out.groups"}));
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

// An output that cannot be made ends a command before its analysis, with
// the reason: the model (whose assembly would fault) is read at most, since
// its load cases name the saved results, and a command that reads no model
// writes nothing at all, not even the model to the standard output. The old
// report stays.
TEST(ToolFiles, OutputsAreCheckedBeforeTheAnalysis) {
    Folder dir;
    // Collinear nodes: the assembly ends with a floating-point fault.
    const std::string flat = "flat\nNODES\n3\n1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 2.0 0.0 0.0\nELEMENTS\n1\n1 3 1 2\n"
                             "1 2 3\nMATERIALS\n1 1 1000.0 0.3 1.0 0.5\nSUPPORTS\n1\n1 1\n1 1 0.0 0.0\nFORCES\n1\n"
                             "3 0.0 -1.0\nACCELERATION\n0.0 0.0 1.0\n";
    write_file(dir / "flat.dat", flat);
    // Saved as flat_BASE, flat_dead, flat_wind and flat_both, and the collections.
    write_file(dir / "cases.dat", flat + "*CASE dead\n*CASE wind\n*COMBINATION both\n2\ndead 1.0\nwind 1.0\n");
    write_file(dir / "r.rep", "old");
    ASSERT_EQ(::chmod((dir / "r.rep").c_str(), 0666), 0);
    for (const char* folder : {"pic.svg", "sub_both.vtu", "coll.pvd", "side.groups"})
        ASSERT_EQ(::mkdir((dir / folder).c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0555), 0);
    const std::string locked = "no file can be made in its folder " + real_path(dir / "locked") + ": Permission denied";
    auto f6301 = [](const std::string& file, const std::string& why) {
        return "\nrun-time error F6301: WRITE(" + file + ")\n- " + file + ": the file cannot be written: " + why + "\n";
    };
    const std::string material = "plate=1,1,0,0,1";
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        bool reads_model;
        std::string err;
    } cases[] = {
        {PLANEFE_VTK_EXE, {"flat.dat", "nodir/out"}, true,
         "planefe-vtk: error: nodir/out.vtu: the file cannot be written: no file can be made in its folder nodir: "
         "No such file or directory\n"},
        {PLANEFE_VTK_EXE, {"flat.dat", "locked/out.vtu"}, true,
         "planefe-vtk: error: locked/out.vtu: the file cannot be written: " + locked + "\n"},
        // Every set's grids and the collections are checked, by the names the cases give.
        {PLANEFE_VTK_EXE, {"cases.dat", "sub"}, true, "planefe-vtk: error: sub_both.vtu: the file cannot be written: Is a directory\n"},
        {PLANEFE_EXE, {"flat.dat", "r.rep", "--vtu", "locked/out"}, true, f6301("locked/out.vtu", locked)},
        {PLANEFE_EXE, {"cases.dat", "r.rep", "--vtu", "coll.vtu"}, true, f6301("coll.pvd", "Is a directory")},
        {PLANEFE_PLOT_EXE, {"flat.dat", "pic.svg"}, false, "planefe-plot: error: pic.svg: the file cannot be written: Is a directory\n"},
        {PLANEFE_PLOT_EXE, {"flat.dat", "locked/out.png"}, false,
         "planefe-plot: error: locked/out.png: the file cannot be written: " + locked + "\n"},
        {PLANEFE_PLOT_EXE, {"flat.dat", "locked/out.pdf"}, false,
         "planefe-plot: error: locked/out.pdf: the file cannot be written: " + locked + "\n"},
        // Checked before the saved results are read: there are none.
        {PLANEFE_SUMMARY_EXE, {"none.vtu", "--csv", "--out", "locked/t.csv"}, false,
         "planefe-summary: error: locked/t.csv: the file cannot be written: " + locked + "\n"},
        {PLANEFE_MESH_EXE, {"--material", material, HOLE, "locked/m.dat"}, false,
         "planefe-mesh: error: locked/m.dat: the file cannot be written: " + locked + "\n"},
        {PLANEFE_MESH_EXE, {"--material", material, HOLE, "m.dat", "--groups", "locked/m.groups"}, false,
         "planefe-mesh: error: locked/m.groups: the file cannot be written: " + locked + "\n"},
        {PLANEFE_MESH_EXE, {"--material", material, HOLE, "--groups", "side.groups"}, false,
         "planefe-mesh: error: side.groups: the file cannot be written: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args[0] + " " + c.args[1]);
        Options opt;
        opt.args = c.args;
        opt.unprivileged = true;
        Result r = run(c.tool, dir.path, "\n\n", opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        if (c.reads_model) {
            // Read, and no further: the console's last line is that of the equations.
            std::size_t last = r.out.rfind('\n', r.out.size() - 2);
            EXPECT_EQ(r.out.substr(last + 1).rfind("..... SOLUZIONE ......NEQ=", 0), 0u) << r.out;
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(read_file(dir / "r.rep"), "old");
    EXPECT_EQ(list(dir.path),
              (std::vector<std::string>{"cases.dat", "coll.pvd", "flat.dat", "locked", "pic.svg", "r.rep", "side.groups",
                                        "sub_both.vtu"}));
    EXPECT_EQ(list(dir / "locked"), std::vector<std::string>{});
}

// A file-size limit stops every command's writing part-way, as a full disk
// does: the reason, status 1, the old outputs as they were, nothing else.
// planefe's report goes to a device, which the limit leaves alone, so that
// its saved results are what the limit stops.
TEST(ToolFiles, FileSizeLimitLeavesTheOldOutputs) {
    Folder dir;
    write_file(dir / "model.dat", grid(12, 8));
    ASSERT_EQ(run(PLANEFE_VTK_EXE, dir.path, "", {.args = {"model.dat", "saved.vtu"}}).status, 0);
    const std::vector<std::string> old = {"m.dat", "out.vtu", "out_gauss.vtu", "out.svg", "out.pdf", "out.csv"};
    for (const std::string& f : old) write_file(dir / f, "old");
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
        {PLANEFE_EXE, {"model.dat", "/dev/null", "--vtu", "out"},
         "\nrun-time error F6301: WRITE(out.vtu)\n- out.vtu: the file cannot be written: File too large\n"},
        {PLANEFE_PLOT_EXE, {"model.dat", "out.svg"}, "planefe-plot: error: out.svg: the file cannot be written: File too large\n"},
        {PLANEFE_PLOT_EXE, {"saved.vtu", "out.pdf"}, "planefe-plot: error: out.pdf: the file cannot be written: File too large\n"},
        {PLANEFE_SUMMARY_EXE, {"saved.vtu", "--csv", "--out", "out.csv"},
         "planefe-summary: error: out.csv: the file cannot be written: File too large\n"},
        {PLANEFE_SUMMARY_EXE, {"saved.vtu", "--csv"},
         "planefe-summary: error: the standard output cannot be written: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.back());
        Options opt;
        opt.args = c.args;
        opt.file_limit = 4096;
        Result r = run(c.tool, dir.path, "\n\n", opt);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        for (const std::string& f : old) EXPECT_EQ(read_file(dir / f), "old") << f;
        EXPECT_EQ(list(dir.path), (std::vector<std::string>{"m.dat", "model.dat", "out.csv", "out.pdf", "out.svg", "out.vtu",
                                                            "out_gauss.vtu", "saved.vtu", "saved_gauss.vtu"}));
    }
}

// A model of many load cases: planefe holds a grid of each case open until
// all are whole, more files than the soft limit on open files allows; the
// limit is raised to the hard one, so the run ends well.
TEST(ToolFiles, LoadCasesPastTheSoftLimitOnOpenFiles) {
    Folder dir;
    std::string cases = grid(2, 2);
    constexpr int CASES = 40;
    for (int k = 1; k <= CASES; ++k) cases += "*CASE c" + std::to_string(k) + "\n";
    write_file(dir / "cases.dat", cases);
    rlimit hard{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &hard), 0);
    if (hard.rlim_max != RLIM_INFINITY && hard.rlim_max < 4 * CASES) GTEST_SKIP() << "the hard limit is too low";
    Options opt{.args = {"cases.dat", "cases.rep", "--vtu", "sets"}, .open_files_soft = 32};
    Result r = run(PLANEFE_EXE, dir.path, "\n\n", opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int k = 1; k <= CASES; ++k) {
        const std::string set = "sets_c" + std::to_string(k);
        EXPECT_FALSE(read_file(dir / (set + ".vtu")).empty()) << set;
        EXPECT_FALSE(read_file(dir / (set + "_gauss.vtu")).empty()) << set;
    }
}

// SIGTERM while a command writes its outputs: the temporary files go, the
// old outputs stay, and the command ends by the signal. planefe writes the
// grids of a model of ten load cases after its report (22 files open at
// once); planefe-summary writes the nodal table of saved results.
TEST(ToolFiles, SignalWhileWritingLeavesTheOldOutputs) {
#ifdef PLANEFE_SANITIZED
    const int n = 40;
#else
    const int n = 100;
#endif
    Folder dir;
    write_file(dir / "model.dat", grid(n, n));
    std::string cases = grid(n / 2, n / 2);
    for (int k = 1; k <= 9; ++k) cases += "*CASE c" + std::to_string(k) + "\n";
    write_file(dir / "cases.dat", cases);
    const std::vector<std::string> fast = {"--solver", "sparse", "--threads", "1"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), fast.begin(), fast.end());
        return args;
    };
    std::vector<std::string> sets;
    for (const char* set : {"BASE", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"})
        sets.insert(sets.end(), {std::string("sets_") + set + ".vtu", std::string("sets_") + set + "_gauss.vtu"});
    sets.insert(sets.end(), {"sets.pvd", "sets_gauss.pvd"});
    ASSERT_EQ(run(PLANEFE_VTK_EXE, dir.path, "", {.args = with({"model.dat", "saved.vtu"})}).status, 0);
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string prefix;  // of the temporary files watched
        std::vector<std::string> outputs;
    } table[] = {
        {PLANEFE_VTK_EXE, with({"model.dat", "out.vtu", "--format", "ascii"}), ".out", {"out.vtu", "out_gauss.vtu"}},
        {PLANEFE_EXE, with({"cases.dat", "cases.rep", "--vtu", "sets", "--vtu-format", "ascii"}), ".sets", sets},
        {PLANEFE_SUMMARY_EXE, {"saved.vtu", "--csv", "--out", "table.csv"}, ".table", {"table.csv"}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.tool);
        Options opt{.args = c.args};
        auto contents = [&] {
            std::string all;
            for (const std::string& f : c.outputs) all += read_file(dir / f);
            return all;
        };
        ASSERT_EQ(run(c.tool, dir.path, "\n\n", opt).status, 0);
        const std::string complete = contents();
        std::optional<Result> r = signalled_while_writing(
            c.tool, dir.path, opt, c.prefix, SIGTERM,
            [&] {
                for (const std::string& f : c.outputs) write_file(dir / f, "old");
            },
            [&] { return contents() == complete; });
        ASSERT_TRUE(r) << "every run ended before the signal reached it";
        EXPECT_EQ(r->status, 128 + SIGTERM) << r->err;
        for (const std::string& f : c.outputs) EXPECT_EQ(read_file(dir / f), "old") << f;
    }
    std::vector<std::string> files = {"cases.dat", "cases.rep", "model.dat", "out.vtu", "out_gauss.vtu", "saved.vtu",
                                      "saved_gauss.vtu", "table.csv"};
    files.insert(files.end(), sets.begin(), sets.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(list(dir.path), files);
}
