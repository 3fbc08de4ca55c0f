// planefe-vtk and planefe-plot: faults end them as they end the program, and
// the nodal stresses they draw are the element results carried to the nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis.hpp"
#include "stress.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

using namespace support;

namespace {

// A quadrilateral and a triangle, plane strain; `supports` and `nodes` vary.
std::string model(const std::string& nodes, const std::string& elements, const std::string& supports,
                  const char* count = "5") {
    return std::string("two elements\nNODI\n") + count + "\n" + nodes + "ELEMENTI\n2\n" + elements +
           "MATERIALI\n1 2 1000 0.3 0 1\nVINCOLI\n" + supports + "FORZE\n1\n5 10 -2\nACC\n0 0 -1\n";
}

const std::string NODES = "1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 2 0.5 0\n";
const std::string ELEMENTS = "1 4 1 2\n1 2 3 4\n2 3 1 1\n2 5 3\n";
const std::string HELD = "2\n1 1\n1 1 0 0\n4 1\n1 0 0 0\n";

}  // namespace

// Every way the program ends early ends the tools the same way: the same
// standard error, the same status, on the standard output the console's
// lines that follow the dialogue, and no output file touched.
TEST(ToolsResults, FaultsEndTheToolsAsTheyEndTheProgram) {
    struct Case {
        const char* name;
        std::string text;
        int status;
        const char* err_has;
    } cases[] = {
        // Node 6 belongs to no element: nothing holds it.
        {"singular", model(NODES + "6 3 3 0\n", ELEMENTS, HELD, "6"), 2,
         "warning: the stiffness matrix is singular: nothing holds node 6 (it belongs to no element)"},
        {"collinear triangle", model("1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 3 0 0\n", "1 4 1 2\n1 2 3 4\n2 3 1 1\n1 2 5\n", HELD),
         1, "floating-point error: "},
        {"element type", model(NODES, "1 4 1 2\n1 2 3 4\n2 5 1 1\n2 5 3\n", HELD), 0, ""},
        {"letter in a number", model("1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 x 0\n5 2 0.5 0\n", ELEMENTS, HELD), 1,
         "run-time error F6103: READ(model.dat)"},
        {"end of file", "short\nNODI\n3\n1 0 0 0\n", 1, "run-time error F6101: READ(model.dat)"},
    };
    for (const Case& c : cases) {
        Folder dir;
        write_file(dir / "model.dat", c.text);
        Result prog = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"model.dat", "report.txt"}});
        ASSERT_EQ(prog.status, c.status) << c.name << ": " << prog.err;
        EXPECT_NE(prog.err.find(c.err_has), std::string::npos) << c.name << ": " << prog.err;
        for (const char* tool : {PLANEFE_VTK_EXE, PLANEFE_PLOT_EXE}) {
            for (const char* f : {"out.vtu", "out_gauss.vtu", "out.svg"}) write_file(dir / f, "old");
            bool vtk = std::string(tool) == PLANEFE_VTK_EXE;
            Result t = run(tool, dir.path, "", {.args = {"model.dat", vtk ? "out.vtu" : "out.svg"}});
            EXPECT_EQ(t.status, prog.status) << c.name << " " << tool;
            EXPECT_EQ(t.err, prog.err) << c.name << " " << tool;
            std::size_t after = prog.out.find('\n', prog.out.find("TYPE OUTPUT FILE NAME"));
            ASSERT_NE(after, std::string::npos) << c.name;
            EXPECT_EQ(t.out, prog.out.substr(after + 1)) << c.name << " " << tool;
            for (const char* f : {"out.vtu", "out_gauss.vtu", "out.svg"})
                EXPECT_EQ(read_file(dir / f), "old") << c.name << " " << tool << " wrote " << f;
        }
    }
}

// Stresses near 1E160, which the program reports, give von Mises squares
// beyond the doubles: the tools' own figures end them with the overflow
// report, whatever the thread count, writing nothing.
TEST(ToolsResults, AFaultInTheToolsOwnFiguresEndsThem) {
    std::string text = model(NODES, ELEMENTS, HELD);
    text.replace(text.find("5 10 -2"), 7, "5 1E162 -2E161");
    Folder dir;
    write_file(dir / "model.dat", text);
    Result prog = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"model.dat", "report.txt"}});
    ASSERT_EQ(prog.status, 0) << prog.err;
    const std::string tail = "\nrun-time error F6400: floating-point fault\n- floating-point error: overflow\n";
    for (const char* tool : {PLANEFE_VTK_EXE, PLANEFE_PLOT_EXE})
        for (const char* threads : {"1", "4"}) {
            bool vtk = std::string(tool) == PLANEFE_VTK_EXE;
            Result t = run(tool, dir.path, "", {.args = {"model.dat", vtk ? "out.vtu" : "out.svg", "--threads", threads}});
            EXPECT_EQ(t.status, 1) << tool << " " << threads;
            EXPECT_EQ(t.err, tail) << tool << " " << threads;
            EXPECT_FALSE(exists(dir / "out.vtu") || exists(dir / "out_gauss.vtu") || exists(dir / "out.svg"));
        }
}

TEST(ToolsResults, MissingModelAndBadArguments) {
    Folder dir;
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {PLANEFE_VTK_EXE, {"missing.dat", "out.vtu"}, 1,
         "\nrun-time error F6001: OPEN(missing.dat)\n- the input file cannot be opened: "},
        {PLANEFE_PLOT_EXE, {"missing.dat", "out.svg"}, 1,
         "\nrun-time error F6001: OPEN(missing.dat)\n- the input file cannot be opened: "},
        {PLANEFE_VTK_EXE, {"only-one.dat"}, 1, "planefe-vtk: error: usage: planefe-vtk MODEL OUT.vtu"},
        {PLANEFE_VTK_EXE, {"m.dat", "o.vtu", "--bogus"}, 1, "planefe-vtk: error: --bogus: unknown option"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--field", "pressure"}, 1,
         "planefe-plot: error: --field pressure: ux, uy, u, sx, sy, txy, sz, vm, tresca, s1, s2, angle, ex, ey, gxy, "
         "ez, rsx, rsy, rtxy, rsz, rvm, error expected\n"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--scale", "big"}, 1, "planefe-plot: error: --scale big: a number expected"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--scale=-5"}, 1,
         "planefe-plot: error: --scale -5: the magnification must not be negative"},
        // A name of no picture format is refused before any work, not written as SVG.
        {PLANEFE_PLOT_EXE, {"m.dat", "o.jpg"}, 1,
         "planefe-plot: error: o.jpg: a picture's name ends in .png, .svg or .pdf (or --format says which)\n"},
        {PLANEFE_PLOT_EXE, {"--mesh=outline", "--", "--odd.dat"}, 1, "planefe-plot: error: usage: planefe-plot"},
        {PLANEFE_PLOT_EXE, {"out.vtu", "o.png", "--threads", "2"}, 1,
         "planefe-plot: error: --solver, --threads: out.vtu holds saved results of one set, solved already\n"},
        {PLANEFE_PLOT_EXE, {"missing.vtu", "o.png"}, 1,
         "planefe-plot: error: missing.vtu: the file cannot be opened: No such file or directory\n"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--units", "mm, N"}, 1,
         "planefe-plot: error: --units mm, N: LENGTH, FORCE, STRESS expected"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--mesh", "all"}, 1, "planefe-plot: error: --mesh all: edges or outline"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--format", "jpg"}, 1,
         "planefe-plot: error: --format jpg: png, svg or pdf expected\n"},
        {PLANEFE_VTK_EXE, {"m.dat", "out.vtu", "--units", "mm"}, 1,
         "planefe-vtk: error: --units mm: LENGTH, FORCE, STRESS expected, as \"mm, N, MPa\"\n"},
        {PLANEFE_VTK_EXE, {"--help=me"}, 1, "planefe-vtk: error: --help: takes no value\n"},
        {PLANEFE_SUMMARY_EXE, {"out.vtu", "--probe", "0,0,1,1"}, 1,
         "planefe-summary: error: --probe 0,0,1,1: X0,Y0,X1,Y1,N expected (N from 2 to 1000000 points)\n"},
        {PLANEFE_SUMMARY_EXE, {"out.vtu", "--probe", "0,0,1,1,2", "--csv"}, 1,
         "planefe-summary: error: --probe and --csv: one table at a time\n"},
        {PLANEFE_SUMMARY_EXE, {"m.dat"}, 1,
         "planefe-summary: error: m.dat: the file cannot be opened: No such file or directory\n"},
        // A folder is no grid: refused as such, not read as a file of unknown size.
        {PLANEFE_SUMMARY_EXE, {"."}, 1, "planefe-summary: error: .: the file cannot be read: Is a directory\n"},
        {PLANEFE_SUMMARY_EXE, {}, 1, "planefe-summary: error: usage: planefe-summary RESULTS.vtu"},
        {PLANEFE_VTK_EXE, {"m.dat", "out.vtu", "--format", "binary"}, 1,
         "planefe-vtk: error: --format binary: ascii, raw or base64 expected"},
        // --solver and --threads as the program reads them, with its messages.
        {PLANEFE_VTK_EXE, {"m.dat", "out.vtu", "--solver", "fast"}, 1,
         "planefe-vtk: error: option '--solver' takes exact, sparse or auto, not 'fast'\n"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--solver"}, 1,
         "planefe-plot: error: option '--solver' needs a value: exact, sparse or auto\n"},
        {PLANEFE_PLOT_EXE, {"m.dat", "o.svg", "--threads=0"}, 1,
         "planefe-plot: error: option '--threads' takes a count of threads from 1 to 4096, not '0'\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.tool, dir.path, "", {.args = c.args});
        EXPECT_EQ(r.status, c.status) << c.tool << " " << c.args[0];
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.tool << " " << c.args[0];
        EXPECT_FALSE(exists(dir / "out.vtu") || exists(dir / "out.svg") || exists(dir / "o.svg"));
    }
}

// A distorted patch of quadrilaterals and triangles whose boundary follows
// a linear displacement field: every element has the same constant stress,
// so every node must show it, whatever the extrapolation and averaging.
TEST(ToolsResults, NodalStressesOfAPatchAreTheConstantStress) {
    // Plane stress, E = 1000, nu = 0.3; u = 1e-3 x, v = -3e-4 y gives
    // sigma_x = 1, sigma_y = 0, tau = 0, von Mises 1.
    std::string nodes, supports;
    const double xy[9][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1.15, 0.9}, {2, 1}, {0, 2}, {0.9, 2}, {2, 2}};
    for (int n = 0; n < 9; ++n) {
        nodes += std::to_string(n + 1) + " " + std::to_string(xy[n][0]) + " " + std::to_string(xy[n][1]) + " 0\n";
        if (n == 4) continue;
        char line[96];
        std::snprintf(line, sizeof line, "%d 1\n1 1 %.17g %.17g\n", n + 1, 1e-3 * xy[n][0], -3e-4 * xy[n][1]);
        supports += line;
    }
    std::string text = "patch\nNODI\n9\n" + nodes + "ELEMENTI\n5\n1 4 1 2\n1 2 5 4\n2 4 1 3\n2 3 6 5\n" +
                       "3 4 1 2\n4 5 8 7\n4 3 1 1\n5 6 9\n5 3 1 1\n5 9 8\n" +
                       "MATERIALI\n1 1 1000 0.3 0 1\nVINCOLI\n8\n" + supports + "FORZE\n0\nACC\n0 0 -1\n";
    Folder dir;
    write_file(dir / "patch.dat", text);
    planefe::tools::Analysis A;
    ASSERT_FALSE(planefe::tools::analyse(dir / "patch.dat", A).has_value());
    ASSERT_EQ(A.S.gauss.size(), 4u + 9u + 4u + 1u + 1u);  // element 2 has 3 x 3 points
    for (int n = 0; n < 9; ++n) {
        EXPECT_GT(A.S.around[n], 0);
        EXPECT_NEAR(A.S.sig[n][0], 1.0, 1e-9) << "node " << n + 1;
        EXPECT_NEAR(A.S.sig[n][1], 0.0, 1e-9) << "node " << n + 1;
        EXPECT_NEAR(A.S.sig[n][2], 0.0, 1e-9) << "node " << n + 1;
        EXPECT_NEAR(planefe::tools::von_mises(A.S.sig[n].data()), 1.0, 1e-9) << "node " << n + 1;
        // The strains of the field, carried to the nodes the same way.
        EXPECT_NEAR(A.S.eps[n][0], 1e-3, 1e-12) << "node " << n + 1;
        EXPECT_NEAR(A.S.eps[n][1], -3e-4, 1e-12) << "node " << n + 1;
        EXPECT_NEAR(A.S.eps[n][2], 0.0, 1e-12) << "node " << n + 1;
    }
}

// A stress field linear across the elements is what the 2 x 2 extrapolation
// carries exactly to the corners: the averaged value at the nodes of the
// element edges is the field's, not the smaller one at the Gauss points.
TEST(ToolsResults, ExtrapolationReachesTheCornersOfALinearField) {
    // u = 1e-3 x (1 + y) prescribed at every node, v = 0: bilinear, so the
    // elements follow it exactly and sigma_x varies linearly in y.
    std::string nodes, supports;
    int n = 0;
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= 2; ++i) {
            ++n;
            nodes += std::to_string(n) + " " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
            char line[96];
            std::snprintf(line, sizeof line, "%d 1\n1 1 %.17g 0\n", n, 1e-3 * i * (1 + j));
            supports += line;
        }
    std::string text = "beam\nNODI\n6\n" + nodes + "ELEMENTI\n2\n1 4 1 2\n1 2 5 4\n2 4 1 2\n2 3 6 5\n" +
                       "MATERIALI\n1 1 1000 0 0 1\nVINCOLI\n6\n" + supports + "FORZE\n0\nACC\n0 0 -1\n";
    Folder dir;
    write_file(dir / "beam.dat", text);
    planefe::tools::Analysis A;
    ASSERT_FALSE(planefe::tools::analyse(dir / "beam.dat", A).has_value());
    // With nu = 0, sigma_x = E du/dx = 1 + y: 1 on the bottom nodes, 2 on the top.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(A.S.sig[k][0], k < 3 ? 1.0 : 2.0, 1e-9) << "node " << k + 1;
}

// planefe-vtk names its grids OUT.vtu and OUT_gauss.vtu, adding .vtu to a
// name that lacks it.
TEST(ToolsResults, VtkNamesBothGridsWithTheExtension) {
    Folder dir;
    for (const char* name : {"out", "out.vtu"}) {
        Result r = run(PLANEFE_VTK_EXE, dir.path, "",
                       {.args = {std::string(PLANEFE_SOURCE_DIR) + "/examples/cook.dat", name}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(dir / "out.vtu")) << name;
        EXPECT_TRUE(exists(dir / "out_gauss.vtu")) << name;
        EXPECT_FALSE(exists(dir / "out")) << name;
        EXPECT_FALSE(exists(dir / "out.vtu_gauss.vtu")) << name;
    }
}

// Quadratic elements carry their stresses to every node, mid-side nodes
// included: a displacement field that each element follows exactly gives
// the nodal stresses of the field itself. On rectangles of 8 and 9 nodes
// u = 1e-3 x y^2 gives sigma_x = y^2 and tau = x y, which the biquadratic
// field through the 3 x 3 points holds; on straight six-node triangles
// u = 1e-3 (x^2 + x y) gives the linear sigma_x = 2x + y, tau = x / 2.
TEST(ToolsResults, QuadraticElementsCarryTheirStressFieldToEveryNode) {
    auto node = [](int i, int j) { return j * 5 + i + 1; };  // x = i / 2, y = j / 2
    for (int kind : {6, 8, 9}) {
        std::string nodes, supports, elements;
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 4; ++i) {
                double x = 0.5 * i, y = 0.5 * j;
                double u = kind == 6 ? 1e-3 * (x * x + x * y) : 1e-3 * x * y * y;
                char line[128];
                std::snprintf(line, sizeof line, "%d %.17g %.17g 0\n", node(i, j), x, y);
                nodes += line;
                std::snprintf(line, sizeof line, "%d 1\n1 1 %.17g 0\n", node(i, j), u);
                supports += line;
            }
        int count = 0;
        auto element = [&](const std::vector<int>& n) {
            elements += std::to_string(++count) + " " + std::to_string(n.size()) + " 1 3\n";
            for (std::size_t k = 0; k < n.size(); ++k) elements += std::to_string(n[k]) + (k + 1 < n.size() ? " " : "\n");
        };
        for (int c = 0; c < 2; ++c) {
            int i = 2 * c;
            if (kind == 6) {
                element({node(i, 0), node(i + 2, 0), node(i + 2, 2), node(i + 1, 0), node(i + 2, 1), node(i + 1, 1)});
                element({node(i, 0), node(i + 2, 2), node(i, 2), node(i + 1, 1), node(i + 1, 2), node(i, 1)});
                continue;
            }
            std::vector<int> n = {node(i, 0),     node(i + 2, 0), node(i + 2, 2), node(i, 2),
                                  node(i + 1, 0), node(i + 2, 1), node(i + 1, 2), node(i, 1)};
            if (kind == 9) n.push_back(node(i + 1, 1));
            element(n);
        }
        std::string text = "field\nNODI\n15\n" + nodes + "ELEMENTI\n" + std::to_string(count) + "\n" + elements +
                           "MATERIALI\n1 1 1000 0 0 1\nVINCOLI\n15\n" + supports + "FORZE\n0\nACC\n0 0 -1\n";
        Folder dir;
        write_file(dir / "field.dat", text);
        planefe::tools::Analysis A;
        ASSERT_FALSE(planefe::tools::analyse(dir / "field.dat", A).has_value()) << kind;
        int checked = 0;
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 4; ++i) {
                std::size_t k = static_cast<std::size_t>(node(i, j) - 1);
                if (A.S.around[k] == 0) continue;  // the centres of the eight-node elements
                double x = 0.5 * i, y = 0.5 * j;
                double sx = kind == 6 ? 2 * x + y : y * y, txy = kind == 6 ? x / 2 : x * y;
                EXPECT_NEAR(A.S.sig[k][0], sx, 1e-9) << kind << " nodes, node " << k + 1;
                EXPECT_NEAR(A.S.sig[k][1], 0.0, 1e-9) << kind << " nodes, node " << k + 1;
                EXPECT_NEAR(A.S.sig[k][2], txy, 1e-9) << kind << " nodes, node " << k + 1;
                ++checked;
            }
        EXPECT_EQ(checked, kind == 8 ? 13 : 15) << kind;
    }
}
