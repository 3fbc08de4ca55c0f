// From a Gmsh mesh to a report, with the real executables: planefe-mesh
// writes the model, planefe (fed its file names on standard input) analyses
// it, and the report is checked against closed-form elasticity solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

using namespace support;

namespace {

const std::string SRC = PLANEFE_SOURCE_DIR;

// One strain-and-stress line of the report: element, point, X, Y, then the
// printed strains and stresses.
struct Point {
    int e = 0, p = 0;
    double X = 0, Y = 0;
    std::vector<double> v;
};

struct Report {
    std::map<int, std::pair<double, double>> u;         // displacements
    std::vector<Point> points;
    std::map<int, std::pair<double, double>> reaction;  // reaction lines
};

double fortran(const std::string& s) { return std::stod(s); }

Report parse_report(const std::string& text) {
    Report R;
    std::istringstream in(text);
    std::string line;
    enum { NONE, DISP, POINTS, REACT } part = NONE;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("SPOSTAMENTI NODALI") != std::string::npos) part = DISP;
        if (line.find("DEFORMAZIONI E TENSIONI") != std::string::npos) part = POINTS;
        if (line.find("REAZIONI VINCOLARI") != std::string::npos) part = REACT;
        std::istringstream f(line);
        std::vector<std::string> w;
        for (std::string t; f >> t;) w.push_back(t);
        if (w.empty() || w[0].find_first_not_of("0123456789") != std::string::npos) continue;
        int n = std::stoi(w[0]);
        if (part == DISP && w.size() == 3) R.u[n] = {fortran(w[1]), fortran(w[2])};
        if (part == REACT && w.size() == 3) R.reaction[n] = {fortran(w[1]), fortran(w[2])};
        if (part == POINTS && w.size() >= 10) {
            Point p{n, std::stoi(w[1]), fortran(w[2]), fortran(w[3]), {}};
            for (std::size_t k = 4; k < w.size(); ++k) p.v.push_back(fortran(w[k]));
            R.points.push_back(p);
        }
    }
    return R;
}

// Node coordinates of a model file as planefe-mesh writes it.
std::map<int, std::pair<double, double>> model_nodes(const std::string& model) {
    std::istringstream in(model);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int n = 0;
    in >> n;
    std::map<int, std::pair<double, double>> xy;
    for (int k = 0; k < n; ++k) {
        int N;
        double x, y, z;
        in >> N >> x >> y >> z;
        xy[N] = {x, y};
    }
    return xy;
}

// planefe on `model` in `dir`: blank typed names, so the file layer takes
// the paths from the command line.
Report analyse(const Folder& dir, const std::string& model) {
    Result r = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {model, "report.txt"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return parse_report(read_file(dir / "report.txt"));
}

}  // namespace

// The bundled example: the README's command gives the committed model and
// the committed report, and the stress concentration at the hole is Kirsch's.
// His peak is 3 times the applied stress, at the edge of the hole. The figure
// compared is the largest at an integration point, at r = 1.014 a, where the
// exact field of an infinite plate is 2.90 (3 % lower); the plate's finite
// width (hole diameter a tenth of it) raises the concentration by about 1 %,
// and the bilinear elements' error in the steep gradient is of the same
// order. The mesh gives 2.985; 3 % bounds each of these effects, while a
// wrong load or a wrong direction moves the figure far more. At the side of
// the hole Kirsch gives sigma_y = -1 times the applied stress (mesh: -0.985),
// checked within 10 %.
TEST(ToolsPipeline, PlateWithAHoleShowsKirschsConcentration) {
    Folder dir;
    Result m = run(PLANEFE_MESH_EXE, dir.path, "",
                   {.args = {SRC + "/examples/hole.msh", "hole.dat", "--title",
                             "Plate with a hole, quarter model, pulled in x", "--material", "plate=1,210000,0.3,0,1",
                             "--fix", "left=x", "--fix", "bottom=y", "--traction", "right=100,0"}});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(read_file(dir / "hole.dat"), read_file(SRC + "/examples/hole.dat"));
    Report R = analyse(dir, "hole.dat");
    EXPECT_EQ(read_file(dir / "report.txt"), read_file(SRC + "/examples/hole.rep"));
    ASSERT_EQ(R.points.size(), 224u * 4u);

    const double applied = 100.0;
    const Point* peak = &R.points[0];
    const Point* low = &R.points[0];
    for (const Point& p : R.points) {
        if (p.v[4] > peak->v[4]) peak = &p;  // SIGX
        if (p.v[5] < low->v[5]) low = &p;    // SIGY
    }
    EXPECT_NEAR(peak->v[4] / applied, 3.0, 0.09);
    EXPECT_LT(peak->X, 0.05);  // at the top of the hole, on the line x = 0
    EXPECT_NEAR(std::hypot(peak->X, peak->Y), 1.0, 0.05);
    // Kirsch: sigma_y = -applied at the side of the hole (a, 0).
    EXPECT_NEAR(low->v[5] / applied, -1.0, 0.1);
    EXPECT_LT(low->Y, 0.05);
    EXPECT_NEAR(std::hypot(low->X, low->Y), 1.0, 0.05);

    // The supports on x = 0 carry exactly the applied 100 x 10.
    double rx = 0.0;
    for (const auto& [n, r] : R.reaction) rx += r.first;
    EXPECT_NEAR(rx, -applied * 10.0, 1e-9 * applied * 10.0);
}

// Lamé: a cylinder a = 1, b = 2 under internal pressure p with its ends held
// axially (plane strain along the axis): u(r) = (1 + nu)/E ((1 - 2 nu) A r + B/r),
// sigma_r = A - B/r^2, sigma_theta = A + B/r^2, sigma_y = 2 nu A, with
// A = p a^2/(b^2 - a^2), B = p a^2 b^2/(b^2 - a^2). Unstructured triangles,
// 0.1 in size: nodal displacements within 0.5 % (they come out within 0.05 %);
// the triangles' constant stresses at their centroids scatter around the
// exact field by a few per cent of p: within 5 % of p for sigma_theta and
// sigma_y, 10 % for sigma_r, whose gradient across an element is steepest.
TEST(ToolsPipeline, ThickCylinderFollowsLame) {
    const double E = 200000.0, nu = 0.3, p = 100.0, a = 1.0, b = 2.0;
    const double A = p * a * a / (b * b - a * a), B = p * a * a * b * b / (b * b - a * a);
    Folder dir;
    const std::vector<std::string> opts = {"--material", "wall=3,200000,0.3,0,1", "--fix", "bottom=y", "--fix",
                                           "top=y", "--pressure", "inner=100", "--title", "cylinder"};
    for (const char* mesh : {"cylinder.msh", "cylinder-22.msh"}) {
        Options opt;
        opt.args = {SRC + "/tests/tools/" + mesh, std::string(mesh) + ".dat"};
        opt.args.insert(opt.args.end(), opts.begin(), opts.end());
        Result m = run(PLANEFE_MESH_EXE, dir.path, "", opt);
        ASSERT_EQ(m.status, 0) << m.err;
    }
    std::string model = read_file(dir / "cylinder.msh.dat");
    EXPECT_EQ(model, read_file(dir / "cylinder-22.msh.dat")) << "formats 4.1 and 2.2 of one Gmsh mesh differ";
    Report R = analyse(dir, "cylinder.msh.dat");
    auto xy = model_nodes(model);
    ASSERT_EQ(R.u.size(), xy.size());
    int inner = 0, outer = 0;
    for (const auto& [n, c] : xy) {
        double r = c.first;
        double u = (1 + nu) / E * ((1 - 2 * nu) * A * r + B / r);
        EXPECT_NEAR(R.u[n].first, u, 0.005 * u) << "node " << n << " at r = " << r;
        EXPECT_LT(std::abs(R.u[n].second), 1e-3 * u) << "node " << n;
        inner += r == a;
        outer += r == b;
    }
    EXPECT_GT(inner, 3);
    EXPECT_GT(outer, 3);
    ASSERT_FALSE(R.points.empty());
    for (const Point& pt : R.points) {
        double r = pt.X;
        ASSERT_EQ(pt.v.size(), 8u);
        EXPECT_NEAR(pt.v[4], A - B / (r * r), 0.10 * p) << "sigma_r, element " << pt.e;
        EXPECT_NEAR(pt.v[5], 2 * nu * A, 0.05 * p) << "sigma_y, element " << pt.e;
        EXPECT_NEAR(pt.v[7], A + B / (r * r), 0.05 * p) << "sigma_theta, element " << pt.e;
    }
}

namespace {

// Lamé's ring a = 1, b = 2 in the plane, a quarter held on its symmetry
// lines, the pressures pi inside and po outside given to planefe-mesh as
// stresses: sigma_r = A - B/r^2, sigma_theta = A + B/r^2 with
// A = (pi a^2 - po b^2)/(b^2 - a^2), B = (pi - po) a^2 b^2/(b^2 - a^2);
// u_r = (1 + nu)/E ((1 - 2 nu) A r + B/r) in plane strain,
// u_r = ((1 - nu) A r + (1 + nu) B/r)/E in plane stress, whatever the
// thickness. 16 graded x 40 quadrangles: the integration points' stresses
// come within 2 % (sigma_theta, sigma_z) and 4 % (sigma_r, steepest) of the
// largest pressure, checked within 3 % and 5 %; a load not integrated over
// the face's thickness misses them by the factor 1/thickness.
void check_ring(const std::string& material, bool plane_stress, double pi, double po,
                const std::vector<std::string>& loads) {
    const double E = 200000.0, nu = 0.3, a = 1.0, b = 2.0;
    const double A = (pi * a * a - po * b * b) / (b * b - a * a), B = (pi - po) * a * a * b * b / (b * b - a * a);
    const double scale = std::max(std::abs(pi), std::abs(po));
    Folder dir;
    Options opt;
    opt.args = {SRC + "/tests/tools/ring.msh", "ring.dat", "--material", material, "--fix", "xaxis=y", "--fix",
                "yaxis=x"};
    opt.args.insert(opt.args.end(), loads.begin(), loads.end());
    Result m = run(PLANEFE_MESH_EXE, dir.path, "", opt);
    ASSERT_EQ(m.status, 0) << m.err;
    std::string model = read_file(dir / "ring.dat");
    Report R = analyse(dir, "ring.dat");
    auto xy = model_nodes(model);
    ASSERT_EQ(R.u.size(), xy.size());
    for (const auto& [n, c] : xy) {
        double r = std::hypot(c.first, c.second), cs = c.first / r, sn = c.second / r;
        double u = plane_stress ? ((1 - nu) * A * r + (1 + nu) * B / r) / E
                                : (1 + nu) / E * ((1 - 2 * nu) * A * r + B / r);
        double ur = R.u[n].first * cs + R.u[n].second * sn, ut = -R.u[n].first * sn + R.u[n].second * cs;
        EXPECT_NEAR(ur, u, 0.005 * std::abs(u)) << material << " node " << n << " at r = " << r;
        EXPECT_LT(std::abs(ut), 2e-3 * std::abs(u)) << material << " node " << n;
    }
    ASSERT_FALSE(R.points.empty());
    // The printed stresses: SIGX SIGY TXY after four strains in plane
    // stress, after three in plane strain.
    std::size_t s0 = plane_stress ? 4 : 3;
    for (const Point& pt : R.points) {
        ASSERT_EQ(pt.v.size(), 7u);
        double r = std::hypot(pt.X, pt.Y), cs = pt.X / r, sn = pt.Y / r;
        double sx = pt.v[s0], sy = pt.v[s0 + 1], txy = pt.v[s0 + 2];
        double sr = sx * cs * cs + sy * sn * sn + 2 * txy * sn * cs;
        double st = sx * sn * sn + sy * cs * cs - 2 * txy * sn * cs;
        EXPECT_NEAR(sr, A - B / (r * r), 0.05 * scale) << material << " sigma_r, element " << pt.e;
        EXPECT_NEAR(st, A + B / (r * r), 0.03 * scale) << material << " sigma_theta, element " << pt.e;
        if (!plane_stress) {
            EXPECT_NEAR(pt.v[6], 2 * nu * A, 0.03 * scale) << "sigma_z, element " << pt.e;
        }
    }
}

}  // namespace

// Plane strain: a stress on the inner face, its thickness ignored (a unit slice).
TEST(ToolsPipeline, RingInPlaneStrainFollowsLame) {
    check_ring("wall=2,200000,0.3,0,7", false, 100.0, 0.0, {"--pressure", "inner=100"});
}

// Plane stress, thickness 0.1: an outward pull of 10 on the outer face,
// given as a pressure of -10, then with a pressure of 30 inside as well.
TEST(ToolsPipeline, ThinRingInPlaneStressFollowsLame) {
    check_ring("wall=1,200000,0.3,0,0.1", true, 0.0, -10.0, {"--pressure", "outer=-10"});
    check_ring("wall=1,200000,0.3,0,0.1", true, 30.0, -10.0, {"--pressure", "outer=-10", "--pressure", "inner=30"});
}

// Kirsch again, the plate 0.5 thick and pulled by a pressure of -100 on its
// right edge, a stress: the concentration is 3 times 100 as with the
// example's traction, and the supports carry 100 x 10 x 0.5.
TEST(ToolsPipeline, PlateWithAHolePulledByAPressureInStressUnits) {
    Folder dir;
    Result m = run(PLANEFE_MESH_EXE, dir.path, "",
                   {.args = {SRC + "/examples/hole.msh", "hole.dat", "--material", "plate=1,210000,0.3,0,0.5", "--fix",
                             "left=x", "--fix", "bottom=y", "--pressure", "right=-100"}});
    ASSERT_EQ(m.status, 0) << m.err;
    Report R = analyse(dir, "hole.dat");
    const Point* peak = &R.points[0];
    for (const Point& p : R.points)
        if (p.v[4] > peak->v[4]) peak = &p;
    EXPECT_NEAR(peak->v[4] / 100.0, 3.0, 0.09);
    EXPECT_NEAR(std::hypot(peak->X, peak->Y), 1.0, 0.05);
    double rx = 0.0;
    for (const auto& [n, r] : R.reaction) rx += r.first;
    EXPECT_NEAR(rx, -100.0 * 10.0 * 0.5, 1e-9 * 500.0);
}

// Load cases from the mesh to the grids: planefe-mesh writes the cases of a
// ply with a hole (pulled, heated by a gradient, its left edge pushed) and a
// combination; planefe-vtk gives each case the grids that the model of that
// case alone gives, to the byte, and collections listing them in order;
// planefe-plot draws the case asked for as the model of it alone.
TEST(ToolsPipeline, LoadCasesGiveTheGridsOfTheirModelsAlone) {
    Folder dir;
    const std::vector<std::string> common = {SRC + "/examples/hole.msh", "--material",
                                             "plate=1,140000,10000,10000,0.3,0.3,0.45,5000,30,0,1,2e-6", "--fix",
                                             "bottom=y"};
    auto mesh = [&](const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.begin() + 1, out);
        args.insert(args.end(), more.begin(), more.end());
        Result m = run(PLANEFE_MESH_EXE, dir.path, "", {.args = args});
        ASSERT_EQ(m.status, 0) << m.err;
    };
    mesh("cases.dat", {"--fix", "left=x", "--case", "pull", "--traction", "right=100,0", "--case", "heat",
                       "--temperature", "plate=0,8,4", "--case", "push", "--fix", "left=x:0.01", "--combination",
                       "both=pull:1,heat:2"});
    mesh("pull.dat", {"--fix", "left=x", "--traction", "right=100,0"});
    mesh("heat.dat", {"--fix", "left=x", "--temperature", "plate=0,8,4"});
    mesh("push.dat", {"--fix", "left=x:0.01"});
    for (const char* m : {"cases", "pull", "heat", "push"}) {
        Result v = run(PLANEFE_VTK_EXE, dir.path, "", {.args = {std::string(m) + ".dat", m}});
        ASSERT_EQ(v.status, 0) << m << ": " << v.err;
    }
    for (const char* c : {"pull", "heat", "push"}) {
        EXPECT_TRUE(read_file(dir / ("cases_" + std::string(c) + ".vtu")) == read_file(dir / (std::string(c) + ".vtu")))
            << c;
        EXPECT_TRUE(read_file(dir / ("cases_" + std::string(c) + "_gauss.vtu")) ==
                    read_file(dir / (std::string(c) + "_gauss.vtu")))
            << c;
    }
    EXPECT_FALSE(read_file(dir / "cases_both.vtu").empty());
    std::string pvd = read_file(dir / "cases.pvd");
    std::size_t at = 0;
    int step = 0;
    for (const char* c : {"pull", "heat", "push", "both"}) {
        std::string entry = "<DataSet timestep=\"" + std::to_string(step++) + "\" part=\"0\" name=\"" + c +
                            "\" file=\"cases_" + c + ".vtu\"/>";
        at = pvd.find(entry, at);
        EXPECT_NE(at, std::string::npos) << entry << "\n" << pvd;
    }
    EXPECT_NE(read_file(dir / "cases_gauss.pvd").find("file=\"cases_both_gauss.vtu\""), std::string::npos);
    Result p = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"cases.dat", "cases_heat.svg", "--case", "heat"}});
    ASSERT_EQ(p.status, 0) << p.err;
    p = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"heat.dat", "heat.svg"}});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(read_file(dir / "cases_heat.svg") == read_file(dir / "heat.svg"));
    p = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"cases.dat", "x.svg", "--case", "cold"}});
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.err.find("planefe-plot: error: --case cold: the model has no load case or combination of this name "
                         "(it has pull, heat, push, both)"),
              std::string::npos)
        << p.err;
}
