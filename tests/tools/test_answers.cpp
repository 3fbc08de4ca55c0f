// What an engineer reads of a solution: the principal and equivalent
// stresses; the saved results read back as they were written; nodal values
// that keep each material's own; the reaction totals against statics; the
// probe against the closed forms of Kirsch and Lame; the program, the
// pictures and the summary from the saved results, end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "analysis.hpp"
#include "output_files.hpp"
#include "picture.hpp"
#include "stress.hpp"
#include "summary.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"
#include "vtu_read.hpp"

using namespace planefe::tools;
using namespace support;

namespace {

const std::string SRC = PLANEFE_SOURCE_DIR;

Analysis solved(const std::string& path, const std::string& units = "") {
    Analysis A;
    EXPECT_FALSE(analyse(path, A).has_value()) << path;
    A.S.groups = read_support_groups(path, A.S.M->NNODES);
    EXPECT_EQ(parse_units(units, A.S.units), "");
    return A;
}

// The columns of a CSV table by their header's names.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> head;
    std::vector<std::map<std::string, std::string>> rows;
    auto split = [](const std::string& l) {
        std::vector<std::string> w;
        std::size_t a = 0;
        while (true) {
            std::size_t b = l.find(',', a);
            w.push_back(l.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos) return w;
            a = b + 1;
        }
    };
    std::getline(in, line);
    head = split(line);
    while (std::getline(in, line)) {
        std::vector<std::string> w = split(line);
        EXPECT_EQ(w.size(), head.size()) << line;
        std::map<std::string, std::string> r;
        for (std::size_t k = 0; k < w.size() && k < head.size(); ++k) r[head[k]] = w[k];
        rows.push_back(r);
    }
    return rows;
}

std::string csv_of(const std::function<bool(std::FILE*)>& body) {
    Folder dir;
    write_files({dir / "t.csv"}, {body});
    return read_file(dir / "t.csv");
}

}  // namespace

// Stress states whose principal stresses, angle and equivalent stresses are
// known: a pull along x and along y, pure shear of either sign, sigma_1 = 100
// at 30 degrees with sigma_2 = 20, an in-plane pressure under an
// out-of-plane stress (plane strain, hoop), which Tresca takes as the third.
TEST(Answers, PrincipalAndEquivalentStresses) {
    const double r3 = std::sqrt(3.0);
    struct Case {
        double s[4];
        double s1, s2, angle, tresca, vm;
    } cases[] = {
        {{100, 0, 0, 0}, 100, 0, 0, 100, 100},
        {{0, 100, 0, 0}, 100, 0, 90, 100, 100},
        {{0, 0, 50, 0}, 50, -50, 45, 100, 50 * r3},
        {{0, 0, -50, 0}, 50, -50, -45, 100, 50 * r3},
        {{80, 40, 20 * r3, 0}, 100, 20, 30, 100, std::sqrt(100.0 * 100 - 100 * 20 + 20 * 20)},
        {{-10, -10, 0, 30}, -10, -10, 0, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s[0] << " " << c.s[1] << " " << c.s[2] << " " << c.s[3]);
        Principal p = principal(c.s);
        EXPECT_NEAR(p.s1, c.s1, 1e-9);
        EXPECT_NEAR(p.s2, c.s2, 1e-9);
        EXPECT_NEAR(p.angle, c.angle, 1e-9);
        EXPECT_NEAR(tresca(c.s), c.tresca, 1e-9);
        EXPECT_NEAR(von_mises(c.s), c.vm, 1e-9);
    }
}

// The colour bar's ticks fall on round values inside its range, 1, 2 or 5
// times a power of ten apart, about four to a bar; none too near the ends,
// which carry the range's own values.
TEST(Answers, ColourBarTicksAreRound) {
    struct Case {
        double lo, hi;
        std::vector<double> ticks;
    } cases[] = {
        {0.0, 302.337, {0, 50, 100, 150, 200, 250, 300}},
        {-1.05e-11, 0.005, {0, 0.001, 0.002, 0.003, 0.004, 0.005}},
        {-35.2, -7.1, {-35, -30, -25, -20, -15, -10}},
        {96.7, 310.2, {100, 150, 200, 250, 300}},
        {5.0, 5.0, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> t = colour_ticks(c.lo, c.hi);
        ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << " " << c.hi;
        for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], c.ticks[k], 1e-12 * std::abs(c.lo - c.hi)) << c.lo << " " << c.hi;
    }
    Scene S;
    S.vmin = 96.7;
    S.vmax = 310.2;
    std::vector<Tick> bar = colour_bar(S, 0.0, 260.0);
    // 100 and 300 lie within a label's height of the ends: left out.
    ASSERT_EQ(bar.size(), 5u);
    EXPECT_EQ(bar.front().label, "min 96.7");
    EXPECT_EQ(bar[1].label, "150");
    EXPECT_EQ(bar[3].label, "250");
    EXPECT_EQ(bar.back().label, "max 310.2");
    for (std::size_t k = 1; k < bar.size(); ++k) EXPECT_LT(bar[k].y, bar[k - 1].y - 12.0);
}

// The saved results hold every value the solution has, to the bit, in each
// format: the grids read back give the solution, which writes the same grids
// again. The hole with its support groups and units; the wall of two
// materials under gravity (interface nodes twice); six-node triangles in
// axisymmetry.
TEST(Answers, SavedResultsReadBackAsWritten) {
    for (const char* name : {"hole", "mixed", "ring6"}) {
        Analysis A = solved(SRC + "/examples/" + name + ".dat", name == std::string("hole") ? "mm, N, MPa" : "");
        const Solution& S = A.S;
        for (const char* format : {"ascii", "raw", "base64"}) {
            SCOPED_TRACE(std::string(name) + " " + format);
            Folder dir;
            write_results({S}, vtu_format(format, 0), dir / "r");
            Solution R;
            read_vtu_mesh(dir / "r.vtu", R);
            read_vtu_gauss(dir / "r_gauss.vtu", R);
            const planefe::Model &M = *S.M, &N = *R.M;
            ASSERT_EQ(N.NNODES, M.NNODES);
            ASSERT_EQ(N.NELEMS, M.NELEMS);
            EXPECT_EQ(N.COORD.v, M.COORD.v);
            EXPECT_EQ(R.force, S.force);
            for (int n = 1; n <= M.NNODES; ++n)
                for (int d = 1; d <= 2; ++d) {
                    EXPECT_EQ(N.UBAR(d, n) != planefe::FREE, M.UBAR(d, n) != planefe::FREE) << n;
                    EXPECT_EQ(N.SPRING(d, n) != 0.0, M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0) << n;
                }
            EXPECT_EQ(N.CONNEC.v, M.CONNEC.v);
            EXPECT_EQ(N.ELTYPE.v, M.ELTYPE.v);
            EXPECT_EQ(N.ELMAT.v, M.ELMAT.v);
            for (int e = 1; e <= M.NELEMS; ++e) EXPECT_EQ(N.ANTYPE(N.ELMAT(e)), M.ANTYPE(M.ELMAT(e)));
            EXPECT_EQ(N.TITLE, M.TITLE.substr(0, M.TITLE.find_last_not_of(' ') + 1));
            EXPECT_EQ(R.U, S.U);
            EXPECT_EQ(R.reactions, S.reactions);
            EXPECT_EQ(R.AREA.v, S.AREA.v);
            EXPECT_EQ(R.VOLUME.v, S.VOLUME.v);
            EXPECT_EQ(R.point_node, S.point_node);
            EXPECT_EQ(R.point_material, S.point_material);
            EXPECT_EQ(R.sig, S.sig);
            EXPECT_EQ(R.eps, S.eps);
            EXPECT_EQ(R.around, S.around);
            ASSERT_TRUE(S.estimated);
            EXPECT_TRUE(R.estimated);
            EXPECT_EQ(R.recovered, S.recovered);
            EXPECT_EQ(R.error, S.error);
            EXPECT_TRUE(R.eta == S.eta && R.error_norm == S.error_norm && R.solution_norm == S.solution_norm);
            EXPECT_EQ(R.units.length + R.units.force + R.units.stress, S.units.length + S.units.force + S.units.stress);
            ASSERT_EQ(R.groups.size(), S.groups.size());
            for (std::size_t g = 0; g < S.groups.size(); ++g) {
                EXPECT_EQ(R.groups[g].name, S.groups[g].name);
                EXPECT_EQ(R.groups[g].x, S.groups[g].x);
                EXPECT_EQ(R.groups[g].y, S.groups[g].y);
            }
            EXPECT_TRUE(R.applied_known);
            EXPECT_EQ(R.applied.fx, S.applied.fx);
            EXPECT_EQ(R.applied.moment, S.applied.moment);
            ASSERT_EQ(R.gauss.size(), S.gauss.size());
            for (std::size_t i = 0; i < S.gauss.size(); ++i) {
                const GaussPoint &a = R.gauss[i], &b = S.gauss[i];
                EXPECT_TRUE(a.e == b.e && a.p == b.p && a.type == b.type && a.X == b.X && a.Y == b.Y && a.vm == b.vm &&
                            std::equal(a.sig, a.sig + 4, b.sig) && std::equal(a.eps, a.eps + 4, b.eps))
                    << "point " << i;
            }
            write_results({R}, vtu_format(format, 0), dir / "again");
            EXPECT_TRUE(read_file(dir / "again.vtu") == read_file(dir / "r.vtu"));
            EXPECT_TRUE(read_file(dir / "again_gauss.vtu") == read_file(dir / "r_gauss.vtu"));
        }
    }
}

// What is not a grid of the saved results is refused with its reason: no
// crash, no half-read solution.
TEST(Answers, ForeignAndBrokenGridsAreRefused) {
    Analysis A = solved(SRC + "/examples/cook.dat");
    Folder dir;
    write_results({A.S}, VtuFormat::ASCII, dir / "a");
    write_results({A.S}, VtuFormat::RAW, dir / "b");
    std::string ascii = read_file(dir / "a.vtu"), raw = read_file(dir / "b.vtu");
    auto edit = [](std::string s, const std::string& from, const std::string& to) {
        std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"a model file", read_file(SRC + "/examples/cook.dat"), "not a VTK file"},
        {"half a binary grid", raw.substr(0, raw.size() / 2), "past the end"},
        {"another grid's arrays", edit(ascii, "Name=\"strain\"", "Name=\"strains\""), "no PointData array 'strain'"},
        {"compressed", edit(ascii, "header_type=", "compressor=\"vtkZLibDataCompressor\" header_type="),
         "compressed data is not read"},
        {"big-endian", edit(ascii, "LittleEndian", "BigEndian"), "big-endian data is not read"},
        {"a stress of six components", edit(ascii, "Name=\"stress\" NumberOfComponents=\"4\"",
                                            "Name=\"stress\" NumberOfComponents=\"6\""),
         "array 'stress' has 6 components, 4 expected"},
        {"a cell beyond the points", edit(ascii, "          0 5 6 1\n", "          0 5 6 99\n"),
         "cell 1 names a point that is not in the grid"},
        {"a letter among the values", edit(ascii, "          0 5 6 1\n", "          0 5 x 1\n"),
         "array 'connectivity': a value that is not a number"},
    };
    for (const Case& c : cases) {
        support::write_file(dir / "bad.vtu", c.text);
        Solution R;
        try {
            read_vtu_mesh(dir / "bad.vtu", R);
            ADD_FAILURE() << c.what << ": read";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// A strip of steel over aluminium, both stretched by the same strain (every
// node held at u = 5e-4 x, v = 0, nu = 0): the steel carries 105, the
// aluminium 35. The nodes of the interface are points of both materials,
// each with its own value, where an average over the elements around would
// show 70; the others are points of their one material.
TEST(Answers, InterfaceNodesKeepEachMaterialsStress) {
    std::string nodes, supports;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) {
            int n = 3 * j + i + 1;
            nodes += std::to_string(n) + " " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
            char line[64];
            std::snprintf(line, sizeof line, "%d 1\n1 1 %.17g 0\n", n, 5e-4 * i);
            supports += line;
        }
    std::string text = "steel on aluminium\nN\n9\n" + nodes +
                       "E\n4\n1 4 1 2\n1 2 5 4\n2 4 1 2\n2 3 6 5\n3 4 2 2\n4 5 8 7\n4 4 2 2\n5 6 9 8\n"
                       "M\n1 1 210000 0 0 1\n2 1 70000 0 0 1\nV\n9\n" +
                       supports + "F\n0\nA\n0 0 -1\n";
    Folder dir;
    support::write_file(dir / "strip.dat", text);
    Analysis A = solved(dir / "strip.dat");
    const Solution& S = A.S;
    ASSERT_EQ(S.point_node.size(), 12u);  // nodes 4, 5, 6 twice
    for (std::size_t i = 0; i < S.point_node.size(); ++i) {
        int n = S.point_node[i], m = S.point_material[i];
        EXPECT_EQ(m, n <= 3 ? 1 : n >= 7 ? 2 : m) << "node " << n;
        EXPECT_NEAR(S.sig[i][0], m == 1 ? 105.0 : 35.0, 1e-9) << "node " << n << ", material " << m;
        EXPECT_NEAR(S.eps[i][0], 5e-4, 1e-15) << "node " << n;
    }
    for (int n = 4; n <= 6; ++n)
        EXPECT_EQ(S.node_points[static_cast<std::size_t>(n)] - S.node_points[static_cast<std::size_t>(n - 1)], 2u);
    // Each element takes its own material's points: the grid's cells too.
    for (int e = 1; e <= 4; ++e)
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(S.point_material[S.point_of(e, k)], S.M->ELMAT(e));
    // The probe across the interface meets each side's value.
    auto rows = csv_rows(csv_of([&](std::FILE* f) { return write_probe_csv(S, {1.5, 0.0, 1.5, 2.0, 5}, f); }));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NEAR(std::stod(rows[1]["sigma_x"]), 105.0, 1e-9);
    EXPECT_NEAR(std::stod(rows[3]["sigma_x"]), 35.0, 1e-9);
}

// The reactions of every support group, with the rest, balance the applied
// loads (nodal forces and inertial loads) to rounding: forces and moment in
// plane models, the axial force in axisymmetry (where the hoop stresses
// carry the radial loads). The hole's groups are those planefe-mesh
// recorded: the left edge carries the pull, the bottom edge nothing.
TEST(Answers, ReactionTotalsBalanceTheLoads) {
    for (const char* name : {"hole", "beam", "mixed", "beam8", "cook", "cylinder", "ring6"}) {
        SCOPED_TRACE(name);
        Analysis A = solved(SRC + "/examples/" + name + ".dat");
        const Solution& S = A.S;
        auto totals = reaction_totals(S);
        ASSERT_FALSE(totals.empty());
        ASSERT_EQ(totals.back().first, "all");
        const Totals& all = totals.back().second;
        double scale = std::abs(S.applied.fx) + std::abs(S.applied.fy) + std::abs(all.fx) + std::abs(all.fy);
        ASSERT_GT(scale, 0.0);
        EXPECT_NEAR(all.fy + S.applied.fy, 0.0, 1e-9 * scale);
        if (S.axisymmetric()) continue;
        EXPECT_NEAR(all.fx + S.applied.fx, 0.0, 1e-9 * scale);
        double arm = 0.0;
        for (int n = 1; n <= S.M->NNODES; ++n) arm = std::max(arm, std::hypot(S.M->COORD(1, n), S.M->COORD(2, n)));
        EXPECT_NEAR(all.moment + S.applied.moment, 0.0, 1e-9 * scale * arm);
        // The groups and the rest add up to all of them.
        Totals sum;
        for (std::size_t g = 0; g + 1 < totals.size(); ++g) sum.fx += totals[g].second.fx, sum.fy += totals[g].second.fy;
        if (totals.size() > 1) {
            EXPECT_NEAR(sum.fx, all.fx, 1e-12 * scale);
            EXPECT_NEAR(sum.fy, all.fy, 1e-12 * scale);
        }
    }
    // Every case and combination of the example of load cases, a thermal
    // case and a settlement among them.
    Analysis cases = solved(SRC + "/examples/cases.dat");
    for (int set = 0; set < planefe::result_sets(cases.P->M); ++set) {
        ASSERT_FALSE(derive_set(cases, set).has_value());
        const Solution& S = cases.S;
        SCOPED_TRACE(S.name);
        Totals all = reaction_totals(S).back().second;
        // Relative to the reactions themselves: a settlement's balance each other.
        double scale = 1.0;
        for (double r : S.reactions) scale += std::abs(r);
        EXPECT_NEAR(all.fx + S.applied.fx, 0.0, 1e-12 * scale);
        EXPECT_NEAR(all.fy + S.applied.fy, 0.0, 1e-12 * scale);
        EXPECT_NEAR(all.moment + S.applied.moment, 0.0, 1e-11 * scale);
    }
    Analysis hole = solved(SRC + "/examples/hole.dat");
    auto totals = reaction_totals(hole.S);
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].first, "left");
    EXPECT_NEAR(totals[0].second.fx, -1000.0, 1e-9);
    EXPECT_EQ(totals[0].second.nodes, 15);
    EXPECT_EQ(totals[1].first, "bottom");
    EXPECT_NEAR(totals[1].second.fx, 0.0, 1e-9);
    EXPECT_NEAR(totals[1].second.fy, 0.0, 1e-9);
}

// Kirsch along the ligament above the hole (x = 0, radius a = 1, pull 100):
// sigma_x = 100 (1 + a^2 / 2y^2 + 3 a^4 / 2y^4). The quarter plate is 10
// wide, so the far values fall 3 % short at its edge and the near ones rise
// by the same; the nodal value at the hole, extrapolated through the
// steepest gradient, overshoots 300 by 3.4 %: within 4 % of the pull along
// the line, 5 % of the peak at the hole. The nodes of the line lie on it,
// and ux there is 0 by symmetry.
TEST(Answers, ProbeFollowsKirschAlongTheLigament) {
    Analysis A = solved(SRC + "/examples/hole.dat", "mm, N, MPa");
    std::string text = csv_of([&](std::FILE* f) { return write_probe_csv(A.S, {0.0, 1.0, 0.0, 10.0, 37}, f); });
    EXPECT_EQ(text.rfind("distance [mm],x [mm],y [mm],element,material,ux [mm],uy [mm],u_magnitude [mm],sigma_x [MPa],", 0),
              0u)
        << text.substr(0, text.find('\n'));
    auto rows = csv_rows(text);
    ASSERT_EQ(rows.size(), 37u);
    for (const auto& r : rows) {
        double y = std::stod(r.at("y [mm]")), sx = std::stod(r.at("sigma_x [MPa]"));
        double kirsch = 100.0 * (1.0 + 0.5 / (y * y) + 1.5 / std::pow(y, 4));
        EXPECT_NEAR(sx, kirsch, y == 1.0 ? 0.05 * 300.0 : 4.0) << "y = " << y;
        EXPECT_NEAR(std::stod(r.at("ux [mm]")), 0.0, 1e-12) << "y = " << y;
        EXPECT_NE(r.at("element"), "0");
    }
    // Past the plate: no element, no values.
    rows = csv_rows(csv_of([&](std::FILE* f) { return write_probe_csv(A.S, {0.5, 0.5, 11.0, 11.0, 2}, f); }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("element"), "0");
    EXPECT_EQ(rows[0].at("sigma_x [MPa]"), "");
    EXPECT_EQ(rows[1].at("element"), "0");
}

// Lame along a radius of the thick cylinder (a = 1, b = 2, inner pressure
// 100, axisymmetric, ends held axially): sigma_r = A - B / r^2, the hoop
// stress A + B / r^2, u_r = (1 + nu) / E ((1 - 2 nu) A r + B / r). The mesh
// is of triangles, whose constant stresses averaged at the nodes are within
// 1 % of p inside the wall (11 % at the faces, where the average is one-
// sided): checked within 2 % of p from r = 1.1 to 1.9; the displacement
// within 0.2 % everywhere. The columns are named for axisymmetry.
TEST(Answers, ProbeFollowsLameAlongARadius) {
    Folder dir;
    Result m = run(PLANEFE_MESH_EXE, dir.path, "",
                   {.args = {SRC + "/tests/tools/cylinder.msh", "cyl.dat", "--material", "wall=3,200000,0.3,0,1",
                             "--fix", "bottom=y", "--fix", "top=y", "--pressure", "inner=100"}});
    ASSERT_EQ(m.status, 0) << m.err;
    Analysis A = solved(dir / "cyl.dat");
    const double E = 200000.0, nu = 0.3, p = 100.0, a = 1.0, b = 2.0;
    const double Ak = p * a * a / (b * b - a * a), Bk = Ak * b * b;
    auto rows = csv_rows(csv_of([&](std::FILE* f) { return write_probe_csv(A.S, {1.0, 0.25, 2.0, 0.25, 21}, f); }));
    ASSERT_EQ(rows.size(), 21u);
    for (const auto& row : rows) {
        double r = std::stod(row.at("x"));
        double ur = (1 + nu) / E * ((1 - 2 * nu) * Ak * r + Bk / r);
        EXPECT_NEAR(std::stod(row.at("ur")), ur, 2e-3 * ur) << "r = " << r;
        if (r < 1.1 - 1e-9 || r > 1.9 + 1e-9) continue;
        EXPECT_NEAR(std::stod(row.at("sigma_r")), Ak - Bk / (r * r), 0.02 * p) << "r = " << r;
        EXPECT_NEAR(std::stod(row.at("sigma_hoop")), Ak + Bk / (r * r), 0.02 * p) << "r = " << r;
    }
}

namespace {

// The bundled hole with its support groups, in a folder of its own.
void hole_in(const Folder& dir) {
    support::write_file(dir / "hole.dat", read_file(SRC + "/examples/hole.dat"));
    support::write_file(dir / "hole.groups", read_file(SRC + "/examples/hole.groups"));
}

}  // namespace

// planefe --vtu saves in the program's own run what planefe-vtk saves after
// solving again, byte for byte; the console is the program's, then one line
// naming the files; the report is the committed one.
TEST(Answers, ProgramSavesWhatTheToolSaves) {
    Folder dir;
    hole_in(dir);
    Result plain = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"hole.dat", "plain.rep"}});
    Result saved = run(PLANEFE_EXE, dir.path, "\n\n",
                       {.args = {"hole.dat", "--vtu", "out", "hole.rep", "--units=mm, N, MPa"}});
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.err, "");
    EXPECT_EQ(saved.out, plain.out + "planefe: wrote out.vtu, out_gauss.vtu\n");
    EXPECT_TRUE(read_file(dir / "hole.rep") == read_file(SRC + "/examples/hole.rep"));
    Result tool = run(PLANEFE_VTK_EXE, dir.path, "", {.args = {"--units", "mm, N, MPa", "hole.dat", "tool"}});
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.err, "");
    EXPECT_TRUE(read_file(dir / "tool.vtu") == read_file(dir / "out.vtu"));
    EXPECT_TRUE(read_file(dir / "tool_gauss.vtu") == read_file(dir / "out_gauss.vtu"));
    EXPECT_NE(read_file(dir / "out.vtu").find("Name=\"support group left\""), std::string::npos);
    // A model of load cases: every set's grids and their collections.
    support::write_file(dir / "cases.dat", read_file(SRC + "/examples/cases.dat"));
    saved = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"cases.dat", "cases.rep", "--vtu", "out"}});
    ASSERT_EQ(saved.status, 0) << saved.err;
    tool = run(PLANEFE_VTK_EXE, dir.path, "", {.args = {"cases.dat", "out"}});
    ASSERT_EQ(tool.status, 0) << tool.err;
    std::string sets;
    for (const char* set : {"dead", "wind", "settlement", "heat", "service"})
        sets += std::string(", out_") + set + ".vtu, out_" + set + "_gauss.vtu";
    EXPECT_EQ(saved.out.substr(saved.out.rfind("planefe: ")), "planefe: wrote " + sets.substr(2) + ", out.pvd, out_gauss.pvd\n");
    EXPECT_EQ(tool.out.substr(tool.out.rfind("planefe-vtk: ")), "planefe-vtk: wrote " + sets.substr(2) + ", out.pvd, out_gauss.pvd\n");
}

// Where the saved results cannot be had the run says so as the program
// reports a fault, before the work, and the old report stays: a support
// groups file that is not one, a folder that does not exist. An orderly stop
// saves nothing.
TEST(Answers, ProgramEndsWhereTheSavedResultsCannotBeHad) {
    Folder dir;
    hole_in(dir);
    support::write_file(dir / "old.rep", "old");
    support::write_file(dir / "hole.groups", "some other file\n");
    Result r = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"hole.dat", "old.rep", "--vtu", "out"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nrun-time error F6108: READ(hole.groups)\n- hole.groups, line 1: not a file of support groups "
                     "(the support groups that planefe-mesh writes beside the model)\n");
    EXPECT_EQ(read_file(dir / "old.rep"), "old");
    EXPECT_FALSE(exists(dir / "out.vtu"));

    support::write_file(dir / "hole.groups", read_file(SRC + "/examples/hole.groups"));
    r = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"hole.dat", "old.rep", "--vtu", "missing/out"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nrun-time error F6301: WRITE(missing/out.vtu)\n- missing/out.vtu: the file cannot be written: "
                     "no file can be made in its folder missing: No such file or directory\n");
    EXPECT_EQ(r.out.find("wrote"), std::string::npos);
    EXPECT_EQ(read_file(dir / "old.rep"), "old");

    support::write_file(dir / "stop.dat", "stop\nN\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\nE\n1\n1 5 1 1\n1 2 3\n");
    r = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"stop.dat", "stop.rep", "--vtu", "stop"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("wrote"), std::string::npos);
    EXPECT_FALSE(exists(dir / "stop.vtu"));
}

// planefe-plot draws from the saved results the very picture it draws after
// solving the model (PNG and SVG byte for byte, of the estimate's fields as
// of the others), and a PDF; --scale 0 draws the undeformed shape.
TEST(Answers, PicturesFromTheSavedResults) {
    Folder dir;
    hole_in(dir);
    Result s = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"hole.dat", "hole.rep", "--vtu", "hole", "--units", "mm, N, MPa"}});
    ASSERT_EQ(s.status, 0) << s.err;
    // The error estimate's fields too: the elements' errors and the recovered stresses.
    for (const char* field : {"s1", "error", "rvm"})
        for (const char* ext : {"png", "svg"}) {
            std::string a = std::string("saved-") + field + "." + ext, b = std::string("solved-") + field + "." + ext;
            Result r = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"hole.vtu", a, "--field", field}});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "planefe-plot: wrote " + a + "\n");
            r = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"hole.dat", b, "--field", field, "--units", "mm, N, MPa"}});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(read_file(dir / a) == read_file(dir / b)) << field << " " << ext;
        }
    EXPECT_NE(read_file(dir / "saved-error.svg").find("estimated error"), std::string::npos);
    EXPECT_NE(read_file(dir / "saved-rvm.svg").find("recovered von Mises stress [MPa]"), std::string::npos);
    EXPECT_NE(read_file(dir / "saved-s1.svg").find("principal stress σ1 [MPa]"), std::string::npos);
    Result r = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"hole.vtu", "hole.pdf"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string pdf = read_file(dir / "hole.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    r = run(PLANEFE_PLOT_EXE, dir.path, "", {.args = {"hole.vtu", "flat.svg", "--scale", "0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir / "flat.svg").find("von Mises stress [MPa] on the undeformed mesh"), std::string::npos);
}

// The summary of the bundled hole as planefe-summary prints it, to the
// byte; the same to a file with --out, and the nodal table with --csv.
TEST(Answers, SummaryOfTheSavedResults) {
    Folder dir;
    hole_in(dir);
    Result s = run(PLANEFE_EXE, dir.path, "\n\n", {.args = {"hole.dat", "hole.rep", "--vtu", "hole", "--units", "mm, N, MPa"}});
    ASSERT_EQ(s.status, 0) << s.err;
    Result r = run(PLANEFE_SUMMARY_EXE, dir.path, "", {.args = {"hole.vtu"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, read_file(SRC + "/tests/tools/hole.summary"));
    r = run(PLANEFE_SUMMARY_EXE, dir.path, "", {.args = {"--out", "s.txt", "hole.vtu"}});
    EXPECT_EQ(r.out, "planefe-summary: wrote s.txt\n");
    EXPECT_EQ(read_file(dir / "s.txt"), read_file(SRC + "/tests/tools/hole.summary"));
    r = run(PLANEFE_SUMMARY_EXE, dir.path, "", {.args = {"hole.vtu", "--csv"}});
    EXPECT_EQ(r.status, 0);
    auto rows = csv_rows(r.out);
    ASSERT_EQ(rows.size(), 255u);
    EXPECT_EQ(rows[2].at("node"), "3");
    EXPECT_EQ(rows[2].at("x [mm]"), "0");
    EXPECT_EQ(rows[2].at("y [mm]"), "1");
}
