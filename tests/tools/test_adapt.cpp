// planefe-adapt: the size field's rule and its Gmsh view on a small model,
// and the real executable with Gmsh on an L-shaped plate: the steps it
// prints, the files it leaves (the report the same as planefe's for the
// model it leaves), the step limit, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "size_field.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"
#include "support/store.hpp"

using namespace planefe;
using namespace planefe::tools;

namespace {

const std::string SRC = PLANEFE_SOURCE_DIR;

// ---------------------------------------------------------------- the rule

TEST(AdaptSizes, NewSizeFollowsTheErrorWithinItsLimits) {
    struct Case {
        double error;  // in units of the wanted error
        int order;
        double size;   // the new size of an element of size 2
    } cases[] = {
        {4.0, 1, 0.5},     // linear: h / 4
        {4.0, 2, 1.0},     // quadratic: h / sqrt(4)
        {1.0, 1, 2.0},     // at the wanted error: unchanged
        {0.64, 2, 2.5},    // below it: larger, h / sqrt(0.64)
        {100.0, 1, 0.5},   // refined at most 4 times in a step
        {0.01, 1, 4.0},    // coarsened at most 2 times
        {0.0, 2, 4.0},     // no error at all: coarsened as far as allowed
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(new_size(2.0, 3.0 * c.error, 3.0, c.order, 4.0, 2.0), c.size)
            << "error " << c.error << ", order " << c.order;
    EXPECT_DOUBLE_EQ(element_size(QUAD, -9.0), 3.0);  // a clockwise element's negative area
    EXPECT_DOUBLE_EQ(element_size(TRIANGLE6, std::sqrt(3.0)), 2.0);
}

// Two unit squares and a triangle: each node takes the smallest size of
// its elements, the view lists every element's corners with their sizes.
TEST(AdaptSizes, ViewHoldsEachCornersSmallestSize) {
    Model M;
    support::Mesh mesh;
    mesh.xy = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
    mesh.elems = {{{1, 2, 5, 4}, 2}, {{2, 3, 6, 5}, 2}, {{4, 5, 7}, 2}};
    support::fill(M, mesh, {1, 1000.0, 0.3, 1.0});
    Solution S;
    S.AREA.size_to(M.NELEMS);
    S.AREA(1) = S.AREA(2) = 1.0;
    S.AREA(3) = 0.5;
    // The first square at the wanted error, the second four times above
    // it, the triangle without error; the wanted error is 2 % of the norm
    // shared by the three elements.
    S.solution_norm = 100.0;
    S.error_norm = 0.0;
    double wanted = 0.02 * std::sqrt(100.0 * 100.0 / 3.0);
    S.error = {wanted, 4.0 * wanted, 0.0};
    std::vector<double> sizes = size_field(M, S, 2.0, 4.0, 2.0);
    double tri = 2.0 * std::sqrt(4.0 * 0.5 / std::sqrt(3.0));
    std::vector<double> expected = {1.0, 0.25, 0.25, 1.0, 0.25, 0.25, tri};
    ASSERT_EQ(sizes.size(), expected.size());
    for (std::size_t n = 0; n < sizes.size(); ++n) EXPECT_NEAR(sizes[n], expected[n], 1e-15) << "node " << n + 1;
    sizes = {1.0, 0.25, 0.25, 1.0, 0.25, 0.25, 2.5};
    EXPECT_EQ(size_view(M, sizes),
              "View \"size\" {\n"
              "SQ(0,0,0,1,0,0,1,1,0,0,1,0){1,0.25,0.25,1};\n"
              "SQ(1,0,0,2,0,0,2,1,0,1,1,0){0.25,0.25,0.25,0.25};\n"
              "ST(0,1,0,1,1,0,1,2,0){1,0.25,2.5};\n"
              "};\n");
}

// ---------------------------------------------------------------- the command

const std::string LSHAPE = SRC + "/tests/tools/lshape.geo";
const std::vector<std::string> MODEL = {"--material", "plate=1,1000,0.3,0,1", "--fix", "bottom=xy",
                                        "--traction", "right=1,0"};

std::vector<std::string> args(std::vector<std::string> a, const std::vector<std::string>& more = MODEL) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The times of the steps, which vary, as T.
std::string without_times(const std::string& out) {
    return std::regex_replace(out, std::regex(" +[0-9]+\\.[0-9]+ s\n"), " T s\n");
}

// Linear triangles from the geometry's own mesh to 10 %: three steps,
// the error falling at each, the largest element errors of the last; the
// model, report and grids of the last step written, its report the same as planefe's for that model, no folder of
// steps left behind.
TEST(AdaptCommand, RefinesToTheTargetAndLeavesTheLastStep) {
    support::Folder dir;
    support::Result r = support::run(PLANEFE_ADAPT_EXE, dir.path, "", {.args = args({LSHAPE, "plate", "--target", "10%"})});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(without_times(r.out),
              "step     nodes  elements    error       time\n"
              "   1        25        32   29.723 % T s\n"
              "   2       194       336   11.788 % T s\n"
              "   3       368       657    7.383 % T s\n"
              "target 10 % after 3 steps: 7.383 %\n"
              "elements with the largest estimated errors (energy norm): 370 0.000492757, 385 0.000367148, 554 "
              "0.00029775, 579 0.0002444, 287 0.00022521\n"
              "planefe-adapt: wrote plate.dat, plate.rep, plate.vtu, plate_gauss.vtu\n");
    EXPECT_EQ(support::list(dir.path), (std::vector<std::string>{"plate.dat", "plate.rep", "plate.vtu", "plate_gauss.vtu"}));
    EXPECT_NE(support::read_file(dir / "plate.dat").find("\n368\n"), std::string::npos);
    support::Result p = support::run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"plate.dat", "planefe.rep"}});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(support::read_file(dir / "planefe.rep"), support::read_file(dir / "plate.rep"));
    std::string grid = support::read_file(dir / "plate.vtu");
    EXPECT_NE(grid.find("Name=\"error\""), std::string::npos);
    EXPECT_NE(grid.find("Name=\"recovered_stress\""), std::string::npos);
}

// Second-order quadrangles (recombined, nine nodes) from the first step on;
// the step limit reached before the target: status 3, the last step kept,
// and with --keep-steps every step's files.
TEST(AdaptCommand, StopsAtTheStepLimit) {
    support::Folder dir;
    support::Result r = support::run(
        PLANEFE_ADAPT_EXE, dir.path, "",
        {.args = args({LSHAPE, "q", "--target", "0.5", "--max-steps", "2", "--order", "2", "--recombine", "--keep-steps"})});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(without_times(r.out),
              "step     nodes  elements    error       time\n"
              "   1        81        16    9.543 % T s\n"
              "   2      1155       271    3.307 % T s\n"
              "target not reached, 0.5 % after 2 steps: 3.307 %\n"
              "elements with the largest estimated errors (energy norm): 171 0.000966811, 223 0.000266326, 190 "
              "0.000202015, 255 0.000200068, 184 0.00019331\n"
              "planefe-adapt: wrote q.dat, q.rep, q.vtu, q_gauss.vtu\n");
    EXPECT_EQ(support::read_file(dir / "q.dat"), support::read_file(dir / "q_steps/step-2.dat"));
    for (const char* f : {"step-1.msh", "step-1.pos", "step-2.msh", "gmsh-2.log"})
        EXPECT_TRUE(support::exists(dir / "q_steps/" + f)) << f;
    EXPECT_NE(support::read_file(dir / "q.dat").find("\n1 9 1 3\n"), std::string::npos);
}

// The bundled plate with a hole to 1 %: the adaptive loop gets there with
// fewer nodes than a uniform mesh has that still misses it (bench/
// adapt_study.py follows the uniform meshes further: 7501 nodes for 1 %).
TEST(AdaptCommand, ReachesTheTargetWithFewerNodesThanAUniformMesh) {
    support::Folder dir;
    const std::vector<std::string> plate = {"--material", "plate=1,210000,0.3,0,1", "--fix",     "left=x",
                                            "--fix",      "bottom=y",               "--traction", "right=100,0"};
    std::string hole = SRC + "/examples/hole.geo";
    support::Result a = support::run(PLANEFE_ADAPT_EXE, dir.path, "", {.args = args({hole, "a", "--target", "1"}, plate)});
    support::Result u = support::run(PLANEFE_ADAPT_EXE, dir.path, "",
                                     {.args = args({hole, "u", "--target", "1", "--size", "0.25", "--max-steps", "1"}, plate)});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(u.status, 3) << u.err;
    // The last step's line: nodes, elements, error.
    auto last = [](const std::string& out) {
        std::smatch m;
        std::string line = out.substr(0, out.find("target"));
        line = line.substr(line.rfind('\n', line.size() - 2) + 1);
        EXPECT_TRUE(std::regex_search(line, m, std::regex(" *[0-9]+ +([0-9]+) +[0-9]+ +([0-9.]+) %")));
        return std::pair<int, double>{std::stoi(m[1]), std::stod(m[2])};
    };
    auto [na, ea] = last(a.out);
    auto [nu, eu] = last(u.out);
    std::printf("plate with a hole to 1 %%: adaptive %d nodes (%.3f %%), uniform of size 0.25 %d nodes (%.3f %%)\n", na,
                ea, nu, eu);
    EXPECT_LE(ea, 1.0);
    EXPECT_GT(eu, 1.0);
    EXPECT_LT(na, nu);
}

// Bad options, Gmsh missing or failing, groups that the geometry lacks: a
// message, status 1, nothing written and no working folder left.
TEST(AdaptCommand, ErrorsWriteNothing) {
    support::Folder dir;
    support::write_file(dir / "bad.geo", "Point(1) = {0, 0, 0\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {args({LSHAPE, "out"}), "planefe-adapt: error: --target T% is needed: the relative error in the energy norm to reach\n"},
        {args({LSHAPE, "out", "--target", "0%"}), "planefe-adapt: error: --target 0: a positive number expected\n"},
        {args({LSHAPE, "out", "--target", "120%"}),
         "planefe-adapt: error: --target 120%: a relative error below 100 % expected\n"},
        {args({LSHAPE, "--target", "5"}), "planefe-adapt: error: usage: planefe-adapt GEOMETRY.geo OUT --target T% [OPTIONS] (see --help)\n"},
        {args({LSHAPE, "out", "--target", "5", "--order", "3"}), "planefe-adapt: error: --order 3: 1 or 2 expected\n"},
        {args({LSHAPE, "out", "--target", "5", "--refine-limit", "0.5"}),
         "planefe-adapt: error: --refine-limit 0.5: a factor of at least 1 expected\n"},
        {args({LSHAPE, "out", "--target", "5", "--bogus"}), "planefe-adapt: error: --bogus: unknown option (see --help)\n"},
        {args({LSHAPE, "out", "--target", "5"}, {"--fix", "bottom=xy"}),
         "planefe-adapt: error: at least one --material NAME=TYPE,E,NU,DENS,THICK is needed\n"},
        {args({LSHAPE, "out", "--target", "5", "--gmsh", "/nonexistent/gmsh"}),
         "planefe-adapt: error: /nonexistent/gmsh: Gmsh cannot be run: No such file or directory (install it, or give "
         "its path with --gmsh)\n"},
        {args({dir / "bad.geo", "out", "--target", "5"}),
         "planefe-adapt: error: gmsh: Gmsh ended with exit status 1\n  Error   : '" + dir / "bad.geo" +
             "', line 1: syntax error ()\n"},
        {args({LSHAPE, "out", "--target", "5"}, {"--material", "plate=1,1000,0.3,0,1", "--fix", "left=xy"}),
         "planefe-adapt: error: --fix left: the mesh has no physical group named 'left'; its groups are 'bottom' "
         "(curve), 'top' (curve), 'right' (curve), 'plate' (surface)\n"},
    };
    for (const Case& c : cases) {
        support::Result r = support::run(PLANEFE_ADAPT_EXE, dir.path, "", {.args = c.args});
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(support::list(dir.path), std::vector<std::string>{"bad.geo"}) << c.err;
    }
}

}  // namespace
