// planefe-mesh: reading Gmsh meshes and turning them into model files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "mesh_model.hpp"
#include "msh.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

using namespace planefe::tools;

namespace {

// A 2 x 1 strip: a quadrangle given clockwise (Gmsh tag 5) and two
// triangles (tags 3, 4), node tags with gaps and an unused node 99; curves
// "left" (x = 0), "base" (y = 0), "mid" (between the quadrangle and the
// triangles), a point "tip" at (2, 1), a point "far" on the unused node and
// a name "ghost" that no entity carries.
const char* STRIP_41 = R"($MeshFormat
4.1 0 8
$EndMeshFormat
$PhysicalNames
7
0 7 "tip"
0 9 "far"
1 5 "left"
1 6 "base"
1 8 "mid"
1 10 "ghost"
2 1 "body"
$EndPhysicalNames
$Entities
2 3 1 0
1 2 1 0 1 7
2 5 5 0 1 9
1 0 0 0 0 1 0 1 5 0
2 0 0 0 2 0 0 1 6 0
3 1 0 0 1 1 0 1 8 0
1 0 0 0 2 1 0 1 1 0
$EndEntities
$Nodes
2 7 10 99
2 1 0 6
10
20
30
40
50
60
0 0 0
1 0 0
1 1 0
0 1 0
2 0 0
2 1 0
0 2 0 1
99
5 5 0
$EndNodes
$Elements
7 10 1 10
2 1 3 1
5 10 40 30 20
2 1 2 2
3 20 50 60
4 20 60 30
1 1 1 1
1 10 40
1 2 1 2
6 10 20
7 20 50
1 3 1 1
9 20 30
0 1 15 1
8 60
0 2 15 1
10 99
$EndElements
)";

// The same mesh in format 2.2 (without the unused name "ghost").
const char* STRIP_22 = R"($MeshFormat
2.2 0 8
$EndMeshFormat
$PhysicalNames
6
0 7 "tip"
0 9 "far"
1 5 "left"
1 6 "base"
1 8 "mid"
2 1 "body"
$EndPhysicalNames
$Nodes
7
10 0 0 0
20 1 0 0
30 1 1 0
40 0 1 0
50 2 0 0
60 2 1 0
99 5 5 0
$EndNodes
$Elements
9
1 1 2 5 1 10 40
6 1 2 6 2 10 20
7 1 2 6 2 20 50
9 1 2 8 3 20 30
8 15 2 7 1 60
10 15 2 9 2 99
3 2 2 1 1 20 50 60
4 2 2 1 1 20 60 30
5 3 2 1 1 10 40 30 20
$EndElements
)";

MeshOptions options(std::vector<std::string> args) {
    args.push_back("strip.msh");
    return parse_mesh_options(args);
}

std::string convert(const char* mesh, const std::vector<std::string>& args) {
    return mesh_to_model(parse_msh(mesh, "strip.msh"), options(args));
}

// The nodal forces of a model text: node -> (FX, FY).
std::map<int, std::pair<double, double>> forces(const std::string& model) {
    std::istringstream in(model);
    std::string line;
    while (std::getline(in, line) && line.rfind("FORCES", 0) != 0) {}
    std::map<int, std::pair<double, double>> f;
    int n = 0;
    in >> n;
    for (int k = 0; k < n; ++k) {
        int node;
        double fx, fy;
        in >> node >> fx >> fy;
        f[node] = {fx, fy};
    }
    return f;
}

}  // namespace

TEST(ToolsMesh, RenumbersOrientsAndWritesEveryRecord) {
    std::string model = convert(STRIP_41, {"--title", "strip", "--material", "body=1,1000,0.25,0,2", "--fix",
                                           "left=x", "--fix", "base=y", "--force", "tip=0,-5", "--traction",
                                           "left=3,0"});
    EXPECT_EQ(model,
              "strip\n"
              "NODES: N X Y Z\n6\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 2 0 0\n6 2 1 0\n"
              "ELEMENTS: NEL TYPE MAT NPG, then the nodes counter-clockwise\n3\n"
              "1 3 1 1\n2 5 6\n2 3 1 1\n2 6 3\n3 4 1 2\n1 2 3 4\n"
              "MATERIALS: M TYPE E NU DENS THICK\n1 1 1000 0.25 0 2\n"
              "CONSTRAINTS: N KIND, then FLX FLY UX UY (kind 1) or KX KY (kind 2)\n4\n"
              "1 1\n1 1 0 0\n2 1\n0 1 0 0\n4 1\n1 0 0 0\n5 1\n0 1 0 0\n"
              "FORCES: N FX FY\n3\n1 3 0\n4 3 0\n6 0 -5\n"
              "INERTIAL LOAD: ACC CX CY\n0 0 -1\n");
}

TEST(ToolsMesh, FormatsTwoTwoAndFourOneGiveTheSameModel) {
    std::vector<std::string> args = {"--material", "body=2,1000,0.25,0,1", "--npg", "3",  "--fix", "left=xy:0.5,-1",
                                     "--spring",   "tip=7,8",              "--acc", "9.81,0,-1", "--pressure",
                                     "base=2"};
    std::string a = convert(STRIP_41, args), b = convert(STRIP_22, args);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("1 1\n1 1 0.5 -1\n4 1\n1 1 0.5 -1\n6 2\n7 8\n"), std::string::npos) << a;
    EXPECT_NE(a.find("3 4 1 3\n"), std::string::npos);
    EXPECT_NE(a.find("9.81 0 -1\n"), std::string::npos);
}

// Consistent nodal forces of linear edges: half of each edge's load to each
// end in the plane; the integral of N_i 2 pi r in axisymmetry.
TEST(ToolsMesh, DistributedLoadsBecomeConsistentNodalForces) {
    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<int, std::pair<double, double>> expected;
    } cases[] = {
        {"pressure pushes into the body", {"--material", "body=1,1,0,0,1", "--pressure", "base=2"},
         {{1, {0, 1}}, {2, {0, 2}}, {5, {0, 1}}}},
        {"pressure on the left edge", {"--material", "body=1,1,0,0,1", "--pressure", "left=-4"},
         {{1, {-2, 0}}, {4, {-2, 0}}}},
        {"a total force spread over a curve", {"--material", "body=1,1,0,0,1", "--force", "base=0,-8"},
         {{1, {0, -2}}, {2, {0, -4}}, {5, {0, -2}}}},
        {"loads on one node add up",
         {"--material", "body=1,1,0,0,1", "--force", "tip=1,0", "--force", "tip=2,3"},
         {{6, {3, 3}}}},
        {"a traction times the thickness in plane stress", {"--material", "body=1,1,0,0,0.5", "--traction", "left=4,1"},
         {{1, {1, 0.25}}, {4, {1, 0.25}}}},
        {"a pressure per unit thickness in plane strain", {"--material", "body=2,1,0.3,0,0.5", "--pressure", "base=2"},
         {{1, {0, 1}}, {2, {0, 2}}, {5, {0, 1}}}},
        {"a line load whatever the thickness", {"--material", "body=1,1,0,0,0.5", "--line-load", "left=4,1"},
         {{1, {2, 0.5}}, {4, {2, 0.5}}}},
        {"axisymmetric traction", {"--material", "body=3,1,0,0,1", "--traction", "base=0,1"},
         {{1, {0, pi / 3}}, {2, {0, 2 * pi}}, {5, {0, 5 * pi / 3}}}},
        {"axisymmetric total force", {"--material", "body=3,1,0,0,1", "--force", "base=0,4"},
         {{1, {0, 1.0 / 3}}, {2, {0, 2}}, {5, {0, 5.0 / 3}}}},
    };
    for (const Case& c : cases) {
        auto f = forces(convert(STRIP_41, c.args));
        ASSERT_EQ(f.size(), c.expected.size()) << c.name;
        for (const auto& [n, v] : c.expected) {
            ASSERT_TRUE(f.count(n)) << c.name << " node " << n;
            EXPECT_NEAR(f[n].first, v.first, 1e-12 * std::abs(v.first) + 1e-15) << c.name << " node " << n;
            EXPECT_NEAR(f[n].second, v.second, 1e-12 * std::abs(v.second) + 1e-15) << c.name << " node " << n;
        }
    }
}

TEST(ToolsMesh, RefusesWhatCannotBecomeAModel) {
    std::string third_order = STRIP_41;
    third_order.replace(third_order.find("2 1 2 2\n3 20 50 60\n4 20 60 30"), 29,
                        "2 1 21 2\n3 20 50 60 10 40 30 10 40 30 10\n4 20 60 30 10 40 50 10 40 30 10");
    std::string line_in_surface = STRIP_22;
    line_in_surface.replace(line_in_surface.find("9 1 2 8 3 20 30"), 15, "9 1 2 1 1 20 30");
    std::string no_groups = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$EndNodes\n"
                            "$Elements\n1\n1 2 2 0 1 1 2 3\n$EndElements\n";
    const std::string body = "body=1,1,0,0,1";
    struct Case {
        std::string mesh;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {STRIP_41, {"--material", "nope=1,1,0,0,1"}, "no physical group named 'nope'; its groups are 'tip' (point)"},
        {no_groups, {"--material", body}, "it has no physical groups at all"},
        {STRIP_41, {"--material", body, "--fix", "ghost=x"}, "physical group 'ghost' has no entities"},
        {third_order, {"--material", body},
         "surface group 'body' holds 10-node third-order triangle (Gmsh type 21) elements; only 3- and 6-node"},
        {line_in_surface, {"--material", body}, "surface group 'body' holds 2-node line (Gmsh type 1) elements"},
        {STRIP_41, {"--material", "left=1,1,0,0,1"}, "'left' is a curve group; --material needs a surface group"},
        {STRIP_41, {"--material", body, "--traction", "tip=1,0"}, "'tip' is a point group; --traction needs a curve"},
        {STRIP_41, {"--material", body, "--force", "far=1,0"},
         "node 99 of group 'far' is not a node of any element of the material groups"},
        {STRIP_41, {"--material", body, "--fix", "left=x:1", "--fix", "base=xy"},
         "node 10 is held in x at 1 by 'left' and at 0 by 'base'"},
        {STRIP_41, {"--material", body, "--pressure", "mid=1"}, "lies between two elements"},
        {STRIP_41, {"--material", "body=3,1,0,0,1", "--line-load", "base=1,0"},
         "--line-load base: an axisymmetric model takes a load on a curve as a stress"},
        {STRIP_41, {"--material", body, "--material", body}, "the group is given two materials"},
        {std::string(STRIP_41).replace(std::string(STRIP_41).find("2 0 0\n2 1 0\n"), 12, "-2 0 0\n-2 1 0\n"),
         {"--material", "body=3,1,0,0,1"}, "axisymmetric model: node 50 has x = -2 < 0 (x is the radius)"},
        {"$MeshFormat\n2.2 1 8\n", {"--material", body}, "binary mesh files are read in format 4.1 only"},
        {"$MeshFormat\n3.0 0 8\n$EndMeshFormat\n", {"--material", body}, "mesh format 3.0 is not read"},
        {"hello\n", {"--material", body}, "not a Gmsh mesh file"},
        // Tags are positive: their ranges and differences stay within the integers.
        {std::string(STRIP_22).replace(std::string(STRIP_22).find("\n10 0 0 0\n"), 11, "\n-9223372036854775807 0 0 0\n"),
         {"--material", body}, "strip.msh:15: node tag -9223372036854775807 out of range: tags are positive"},
        {std::string(STRIP_22).replace(std::string(STRIP_22).find("5 3 2 1 1 10"), 12, "0 3 2 1 1 10"),
         {"--material", body}, "element tag 0 out of range"},
        // A node far out on a loaded curve: its edge's length overflows, and
        // so would the forces written.
        {std::string(STRIP_22).replace(std::string(STRIP_22).find("\n50 2 0 0\n"), 10, "\n50 2 1e200 0\n"),
         {"--material", body, "--pressure", "base=1"},
         "the nodal force on node 20 is not finite: the loaded curve's coordinates or the load are too large"},
        {std::string(STRIP_22).substr(0, 300), {"--material", body}, "unexpected end of file"},
        // A point element in a curve's group: nothing to load along.
        {std::string(STRIP_22).replace(std::string(STRIP_22).find("8 15 2 7 1 60"), 13, "8 15 2 5 1 40"),
         {"--material", body, "--traction", "left=1,0"},
         "--traction left: the curve group 'left' holds point elements; a load along a curve takes its lines only"},
    };
    for (const Case& c : cases) {
        try {
            convert(c.mesh.c_str(), c.args);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The strip of second order (format 2.2): the quadrangle (Gmsh tag 5, 9
// nodes, given clockwise) and the two 6-node triangles, 3-node lines on
// "left" and "base"; mid-side tags 71..79, the centre 75.
const char* STRIP2_22 = R"($MeshFormat
2.2 0 8
$EndMeshFormat
$PhysicalNames
4
0 7 "tip"
1 5 "left"
1 6 "base"
2 1 "body"
$EndPhysicalNames
$Nodes
15
10 0 0 0
20 1 0 0
30 1 1 0
40 0 1 0
50 2 0 0
60 2 1 0
71 0 0.5 0
72 0.5 1 0
73 1 0.5 0
74 0.5 0 0
75 0.5 0.5 0
76 1.5 0 0
77 2 0.5 0
78 1.5 0.5 0
79 1.5 1 0
$EndNodes
$Elements
7
1 8 2 5 1 10 40 71
6 8 2 6 2 10 20 74
7 8 2 6 2 20 50 76
8 15 2 7 1 60
3 9 2 1 1 20 50 60 76 77 78
4 9 2 1 1 20 60 30 78 79 73
5 10 2 1 1 10 40 30 20 71 72 73 74 75
$EndElements
)";

// Second-order elements keep Gmsh's node order, which is planefe's; a
// clockwise element's corners are reversed after the first and its mid-side
// nodes follow their edges. Loads on 3-node lines take the consistent
// weights 1/6, 4/6, 1/6 (the integral of N_i 2 pi r in axisymmetry).
TEST(ToolsMesh, SecondOrderElementsAndTheirEdgeLoads) {
    std::string model = convert(STRIP2_22, {"--title", "strip", "--material", "body=1,1000,0.25,0,2", "--traction",
                                            "left=3,0"});
    EXPECT_NE(model.find("ELEMENTS: NEL TYPE MAT NPG, then the nodes counter-clockwise\n3\n"
                         "1 6 1 1\n2 5 6 12 13 14\n2 6 1 1\n2 6 3 14 15 9\n3 9 1 3\n1 2 3 4 10 9 8 7 11\n"),
              std::string::npos)
        << model;
    EXPECT_NE(convert(STRIP2_22, {"--material", "body=1,1,0,0,1", "--npg", "2"}).find("3 9 1 2\n"), std::string::npos);
    std::string eight = STRIP2_22;
    eight.replace(eight.find("5 10 2 1 1 10 40 30 20 71 72 73 74 75"), 37, "5 16 2 1 1 10 40 30 20 71 72 73 74");
    EXPECT_NE(convert(eight.c_str(), {"--material", "body=1,1,0,0,1"}).find("3 8 1 3\n1 2 3 4 10 9 8 7\n"),
              std::string::npos);
    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<int, std::pair<double, double>> expected;
    } cases[] = {
        {"a traction times the thickness", {"--material", "body=1,1,0,0,2", "--traction", "left=3,0"},
         {{1, {1, 0}}, {4, {1, 0}}, {7, {4, 0}}}},
        {"a pressure pushes into the body", {"--material", "body=1,1,0,0,1", "--pressure", "base=2"},
         {{1, {0, 1.0 / 3}}, {10, {0, 4.0 / 3}}, {2, {0, 2.0 / 3}}, {12, {0, 4.0 / 3}}, {5, {0, 1.0 / 3}}}},
        {"a pressure on the left edge", {"--material", "body=2,1,0.3,0,0.5", "--pressure", "left=-6"},
         {{1, {-1, 0}}, {4, {-1, 0}}, {7, {-4, 0}}}},
        {"a line load", {"--material", "body=1,1,0,0,0.5", "--line-load", "base=0,-3"},
         {{1, {0, -0.5}}, {10, {0, -2}}, {2, {0, -1}}, {12, {0, -2}}, {5, {0, -0.5}}}},
        {"a total force", {"--material", "body=1,1,0,0,1", "--force", "base=0,-12"},
         {{1, {0, -1}}, {10, {0, -4}}, {2, {0, -2}}, {12, {0, -4}}, {5, {0, -1}}}},
        {"axisymmetric traction", {"--material", "body=3,1,0,0,1", "--traction", "base=0,1"},
         {{10, {0, 2 * pi / 3}}, {2, {0, 2 * pi / 3}}, {12, {0, 2 * pi}}, {5, {0, 2 * pi / 3}}}},
        {"axisymmetric pressure", {"--material", "body=3,1,0,0,1", "--pressure", "base=1"},
         {{10, {0, 2 * pi / 3}}, {2, {0, 2 * pi / 3}}, {12, {0, 2 * pi}}, {5, {0, 2 * pi / 3}}}},
    };
    for (const Case& c : cases) {
        auto f = forces(convert(STRIP2_22, c.args));
        // Every node with a force, and no other (but for a rounding zero on the axis).
        for (const auto& [n, v] : f) {
            if (!c.expected.count(n)) {
                EXPECT_LT(std::abs(v.first) + std::abs(v.second), 1e-15) << c.name << " node " << n;
            }
        }
        for (const auto& [n, v] : c.expected) {
            ASSERT_TRUE(f.count(n)) << c.name << " node " << n;
            // The Gauss rule's points are exact to a few units in 1e-14.
            EXPECT_NEAR(f[n].first, v.first, 1e-13 * (1 + std::abs(v.first))) << c.name << " node " << n;
            EXPECT_NEAR(f[n].second, v.second, 1e-13 * (1 + std::abs(v.second))) << c.name << " node " << n;
        }
    }
}

// A pressure on a curved 3-node edge follows the normal along the arc: on a
// circular arc its resultant is the pressure times the chord, normal to it.
TEST(ToolsMesh, PressureOnACurvedEdgeFollowsItsNormal) {
    // One 6-node triangle, corners (0, 0), (1, 0), (0, 1); the edge 2-3
    // bulges out through (0.8, 0.8), clockwise in the file.
    const char* mesh = R"($MeshFormat
2.2 0 8
$EndMeshFormat
$PhysicalNames
2
1 2 "arc"
2 1 "body"
$EndPhysicalNames
$Nodes
6
1 0 0 0
2 1 0 0
3 0 1 0
4 0.5 0 0
5 0.8 0.8 0
6 0 0.5 0
$EndNodes
$Elements
2
1 8 2 2 1 2 3 5
2 9 2 1 1 1 3 2 6 5 4
$EndElements
)";
    auto f = forces(convert(mesh, {"--material", "body=1,1,0,0,1", "--pressure", "arc=1"}));
    ASSERT_EQ(f.size(), 3u);
    // Into the body, across the chord from (1, 0) to (0, 1): (-1, -1) in all.
    EXPECT_NEAR(f[2].first + f[3].first + f[5].first, -1.0, 1e-14);
    EXPECT_NEAR(f[2].second + f[3].second + f[5].second, -1.0, 1e-14);
    // The middle node carries the most, the ends alike by symmetry.
    EXPECT_NEAR(f[2].first, f[3].second, 1e-14);
    EXPECT_LT(f[5].first, f[2].first);
}

// Elements that share an edge must share its mid-side node: a mesh whose
// linear and quadratic elements meet along an edge, or whose node is a
// corner of one element and a mid-side node of another, is refused.
TEST(ToolsMesh, RefusesNonConformingSecondOrderMeshes) {
    std::string mixed = STRIP2_22;  // the triangles linear beside the 9-node quadrangle
    mixed.replace(mixed.find("3 9 2 1 1 20 50 60 76 77 78\n4 9 2 1 1 20 60 30 78 79 73"), 55,
                  "3 2 2 1 1 20 50 60\n4 2 2 1 1 20 60 30");
    std::string hanging = STRIP2_22;  // a triangle's corner on the quadrangle's mid-side node 73
    hanging.replace(hanging.find("4 9 2 1 1 20 60 30 78 79 73"), 27, "4 9 2 1 1 20 60 73 78 79 72");
    std::string linear_line = STRIP2_22;  // a 2-node line along a quadratic edge
    linear_line.replace(linear_line.find("1 8 2 5 1 10 40 71"), 18, "1 1 2 5 1 10 40");
    struct Case {
        const std::string& mesh;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {mixed, {"--material", "body=1,1,0,0,1"},
         "element 4 (3 nodes) and element 5 (9 nodes) share the edge from node 30 to node 20, whose mid-side node "
         "only the quadratic one has: the mesh is not conforming"},
        {hanging, {"--material", "body=1,1,0,0,1"}, "node 73 is a corner of element 4 (6 nodes) and a mid-side node of element 5 (9 nodes)"},
        {linear_line, {"--material", "body=1,1,0,0,1", "--traction", "left=1,0"},
         "--traction left: the 2-node line from node 10 to node 40 lies along the edge of a quadratic element"},
    };
    for (const Case& c : cases) {
        try {
            convert(c.mesh.c_str(), c.args);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ToolsMesh, RefusesBadOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--material", "body=4,1,0,0,1"}, "TYPE must be 1 (plane stress), 2 (plane strain) or 3"},
        {{"--material", "body=1,1,0,0"}, "5, 6, 11 or 12 comma-separated values expected"},
        {{"--material", "body=1,1,2,3,4,5,6,7"}, "5, 6, 11 or 12 comma-separated values expected"},
        {{"--material", "body=1,1,0,0,1", "--temperature", "body=1,2"}, "1 or 3 comma-separated values expected"},
        {{"--material", "body=1,1,0,0,1", "--force", "tip=1,0", "--case", "c", "--spring", "tip=1,1"},
         "--spring tip in case c: every case shares the springs"},
        {{"--material", "body=1,1,0,0,1", "--force", "tip=1,0", "--case", "a", "--case", "a"},
         "--case a: a case of this name is given before"},
        {{"--material", "body=1,1,0,0,1", "--case", "a", "--case", "b", "--case", "a"},
         "--case a: the base case has this name"},
        {{"--material", "body=1,1,0,0,1", "--force", "tip=1,0", "--case", "BASE"},
         "--case BASE: the base case has this name"},
        {{"--material", "body=1,1,0,0,1", "--case", "a/b"}, "--case a/b: a name is made of letters"},
        {{"--material", "body=1,1,0,0,1", "--combination", "c=nope:1"}, "no case named 'nope' is given before it"},
        {{"--material", "body=1,1,0,0,1", "--case", "a", "--combination", "a=a:1"},
         "--combination a: a case or a combination of this name is given before"},
        {{"--material", "body=1,1,0,0,1", "--combination", "c=BASE"}, "CASE:FACTOR terms expected, found 'BASE'"},
        {{"--material", "body=1,1,x,0,1"}, "number expected, found 'x'"},
        {{"--material", "body=1,1,0,0,1", "--npg", "5"}, "--npg: 1, 2, 3 or 4"},
        {{"--material", "body=1,1,0,0,1", "--acc", "1,0,0"}, "must not be 0,0"},
        {{"--material", "body=1,1,0,0,1", "--fix", "left=z"}, "x, y or xy expected"},
        {{"--material", "body=1,1,0,0,1", "--fix", "left=xy:1"}, "2 comma-separated values expected"},
        {{"--material", "body=1,1,0,0,1", "--title", std::string(73, 't')}, "at most 72 characters"},
        {{"--material", "body=1,1,0,0,1", "--colour", "red"}, "--colour: unknown option"},
        {{"--material", "body=1,1,0,0,1", "--bogus"}, "--bogus: unknown option"},
        {{"--bogus", "--material", "body=1,1,0,0,1"}, "--bogus: unknown option"},
        {{}, "at least one --material"},
    };
    for (const Case& c : cases) {
        try {
            options(c.args);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Load cases, temperatures and an orthotropic material expanding: the main
// sections hold the base case (the loads before the first --case), the
// sections after the acceleration record the rest.
TEST(ToolsMesh, WritesCasesTemperaturesAndOrthotropicMaterials) {
    std::string model = convert(
        STRIP_41, {"--title", "strip", "--material", "body=1,1000,800,900,0.25,0.2,0.3,300,15,0,2,1e-5", "--fix",
                   "left=x", "--fix", "base=y", "--force", "tip=0,-5", "--temperature", "body=10", "--temperature",
                   "left=0,1,2", "--case", "wind", "--force", "tip=3,0", "--acc", "2,1,0", "--case", "settle", "--fix",
                   "base=y:-0.1", "--temperature", "mid=5", "--combination", "both=BASE:1,wind:0.5"});
    EXPECT_NE(model.find("MATERIALS: M TYPE E NU DENS THICK\n1 1 1000 0.25 0 2\n"), std::string::npos) << model;
    EXPECT_NE(model.find("FORCES: N FX FY\n1\n6 0 -5\n"), std::string::npos) << model;
    std::string tail = model.substr(model.find("INERTIAL LOAD"));
    EXPECT_EQ(tail,
              "INERTIAL LOAD: ACC CX CY\n0 0 -1\n"
              "*EXPANSION   M ALPHA\n1\n1 1E-05\n"
              "*ORTHOTROPIC   M E1 E2 E3 NU12 NU13 NU23 G12 ANGLE\n1\n1 1000 800 900 0.25 0.2 0.3 300 15\n"
              "*TEMPERATURES   N DT\n6\n1 0\n2 10\n3 10\n4 2\n5 10\n6 10\n"
              "*CASE wind\n*FORCES   N FX FY\n1\n6 3 0\n*ACCELERATION   ACC CX CY\n2 1 0\n"
              "*CASE settle\n*DISPLACEMENTS   N FLX FLY UX UY\n3\n1 0 1 0 -0.1\n2 0 1 0 -0.1\n5 0 1 0 -0.1\n"
              "*TEMPERATURES   N DT\n2\n2 5\n3 5\n"
              "*COMBINATION both\n2\nBASE 1\nwind 0.5\n");
    // A first --case before any load names the base case.
    std::string named = convert(STRIP_41, {"--material", "body=1,1000,0.25,0,1", "--fix", "left=xy", "--case", "dead",
                                           "--acc", "9.81,0,-1", "--case", "wind", "--force", "tip=1,0"});
    EXPECT_NE(named.find("9.81 0 -1\n*BASE dead\n*CASE wind\n"), std::string::npos) << named;
    // A case's prescribed value on a direction the supports leave free is refused.
    try {
        convert(STRIP_41, {"--material", "body=1,1000,0.25,0,1", "--fix", "left=x", "--force", "tip=1,0", "--case", "s",
                           "--fix", "base=y:1"});
        ADD_FAILURE() << "accepted a case's support the base case does not hold";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "--fix base in case s: node 10 is not held in y before the first --case; every case shares the "
                  "supports");
    }
}

// Past the program's dense capacities the model is written all the same;
// the one limit left, the number of materials, is named alone when exceeded.
TEST(ToolsMesh, WritesAModelOfAnySizeAndNamesTheLimitExceeded) {
    // 70 x 70 quadrangles: 5041 nodes, 4900 elements.
    const int n = 70;
    std::string m = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$PhysicalNames\n1\n2 1 \"body\"\n$EndPhysicalNames\n";
    m += "$Nodes\n" + std::to_string((n + 1) * (n + 1)) + "\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m += std::to_string(j * (n + 1) + i + 1) + " " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    m += "$EndNodes\n$Elements\n" + std::to_string(n * n) + "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i + 1;
            m += std::to_string(j * n + i + 1) + " 3 2 1 1 " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                 std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
        }
    m += "$EndElements\n";
    std::string model = convert(m.c_str(), {"--material", "body=1,1,0,0,1"});
    EXPECT_NE(model.find("NODES: N X Y Z\n5041\n1 0 0 0\n"), std::string::npos);
    EXPECT_NE(model.find("5041 70 70 0\nELEMENTS: NEL TYPE MAT NPG, then the nodes counter-clockwise\n4900\n"),
              std::string::npos);
    EXPECT_NE(model.find("4900 4 1 2\n4969 4970 5041 5040\n"), std::string::npos);
    std::vector<std::string> many;
    for (int k = 0; k <= 3000; ++k) many.insert(many.end(), {"--material", "body=1,1,0,0,1"});
    try {
        convert(m.c_str(), many);
        ADD_FAILURE() << "accepted 3001 materials";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()), "the model has 3001 materials; planefe holds at most 3000 materials");
    }
}

TEST(ToolsMesh, CommandLineReportsErrorsAndHelp) {
    support::Folder dir;
    std::string out = dir / "tools_mesh_missing.dat";
    support::Result r =
        support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = {"--material", "body=1,1,0,0,1", "/nonexistent/x.msh", out}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "planefe-mesh: error: /nonexistent/x.msh: the mesh file cannot be opened: No such file or directory\n");
    EXPECT_FALSE(support::exists(out));
    // An endless device is no mesh: refused at its first block.
    r = support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = {"--material", "body=1,1,0,0,1", "/dev/zero", out}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "planefe-mesh: error: /dev/zero:1: not a Gmsh mesh file: '$MeshFormat' expected\n");
    EXPECT_FALSE(support::exists(out));
    r = support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = {"--material", "body=1,1,0,0,1", ".", out}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "planefe-mesh: error: .: the mesh file cannot be read: Is a directory\n");
    EXPECT_FALSE(support::exists(out));
    // Without a model file the model goes to the standard output; --opt=value works as --opt value.
    support::write_file(dir / "strip.msh", STRIP_41);
    r = support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = {"--material=body=1,1000,0.25,0,2", "strip.msh"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, convert(STRIP_41, {"--material", "body=1,1000,0.25,0,2"}));
    EXPECT_EQ(r.out.substr(0, 16), "Mesh strip.msh\nN");
    r = support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = {"--help"}});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--material NAME=TYPE,E,NU,DENS,THICK", "--npg", "--fix", "--spring", "--force",
                             "--traction", "--pressure", "--line-load", "force per unit area", "--acc", "--title",
                             "Example:"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// Supports that cannot hold the model as a rigid body are named before any
// solution; the model is written all the same.
TEST(ToolsMesh, WarnsWhenTheSupportsCannotHoldTheModel) {
    support::Folder dir;
    support::write_file(dir / "strip.msh", STRIP_41);
    const std::string after = ", so its stiffness matrix is singular; the model is written all the same\n";
    struct Case {
        std::vector<std::string> fix;
        std::string warning;  // "" for none
    } cases[] = {
        {{}, "nothing holds the model (it has no supports)"},
        {{"--fix", "left=x"}, "nothing holds the model in y"},
        {{"--fix", "base=y"}, "nothing holds the model in x"},
        {{"--fix", "tip=xy"}, "the model can rotate about node 6 (mesh node 60)"},
        // Every support in x on the base, the one in y at the tip: a turn about (2, 0).
        {{"--fix", "base=x", "--fix", "tip=y"}, "the model can rotate about node 5 (mesh node 50)"},
        {{"--fix", "left=x", "--fix", "tip=y"}, ""},
        {{"--spring", "left=10,0", "--fix", "base=y"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--material", "body=1,1000,0.25,0,2"};
        args.insert(args.end(), c.fix.begin(), c.fix.end());
        SCOPED_TRACE(c.fix.empty() ? "no support" : c.fix.back());
        std::vector<std::string> run_args = args;
        run_args.push_back("strip.msh");
        support::Result r = support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = run_args});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "planefe-mesh: warning: " + c.warning + after);
        EXPECT_EQ(r.out, convert(STRIP_41, args));
    }
}

// The support groups go beside the model: each node's direction under the
// group that holds it last (a spring where nothing is fixed), the groups in
// the order of the options; a later --fix of the same value takes the node
// over. Node 1 is on "left" and "base", node 2 on "base" and "mid".
TEST(ToolsMesh, SupportGroupsBesideTheModel) {
    support::Folder dir;
    support::write_file(dir / "strip.msh", STRIP_41);
    support::Result r = support::run(
        PLANEFE_MESH_EXE, dir.path, "",
        {.args = {"--material", "body=1,1000,0.25,0,2", "--fix", "left=x", "--fix", "base=xy", "--spring", "tip=5,0",
                  "--fix", "mid=y", "--", "strip.msh", "strip.dat"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "planefe-mesh: wrote strip.dat, strip.groups\n");
    EXPECT_EQ(support::read_file(dir / "strip.groups"),
              "planefe-mesh support groups of strip.dat: \"NAME\", the direction held, the nodes\n"
              "\"left\" x 4\n\"base\" x 1 2 5\n\"base\" y 1 5\n\"tip\" x 6\n\"mid\" y 2 3\n");
    std::vector<SupportGroup> g = read_support_groups(dir / "strip.dat", 6);
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[1].name, "base");
    EXPECT_EQ(g[1].x, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(g[1].y, (std::vector<int>{1, 5}));
    // A node the model has not is refused.
    EXPECT_THROW(read_support_groups(dir / "strip.dat", 5), ToolError);
    r = support::run(PLANEFE_MESH_EXE, dir.path, "", {.args = {"--version"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("planefe-mesh ", 0), 0u);
}

// A short file that claims a hundred million nodes, or element tags, costs
// no more than what it holds: with the address space held to 512 MB, tables
// sized by the counts would not fit before the file runs out.
TEST(ToolsMesh, HugeCountsCostNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#else
    support::Folder dir;
    struct Case {
        const char* mesh;
        const char* err;
    } cases[] = {
        {"$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 100000000 1 100000000\n2 1 0 100000000\n1\n",
         "planefe-mesh: error: m.msh:7: unexpected end of file\n"},
        {"$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n1 0 0 0\n$EndNodes\n$Elements\n1\n1 15 100000000 1\n",
         "planefe-mesh: error: m.msh:10: unexpected end of file\n"},
    };
    for (const Case& c : cases) {
        support::write_file(dir / "m.msh", c.mesh);
        support::Result r = support::run(PLANEFE_MESH_EXE, dir.path, "",
                                         {.args = {"--material", "body=1,1,0,0,1", "m.msh"}, .memory_limit = 512LL << 20});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
#endif
}

// Gmsh's binary format 4.1 holds the same mesh as its ASCII output, the
// coordinates exact where the text rounds them to 16 digits.
TEST(ToolsMesh, BinaryFormatHoldsTheSameMesh) {
    const std::string dir = std::string(PLANEFE_SOURCE_DIR) + "/tests/tools/";
    Msh text = read_msh(dir + "cylinder.msh");
    Msh bin = read_msh(dir + "cylinder-bin.msh");
    ASSERT_EQ(bin.nodes.size(), text.nodes.size());
    for (const MshNode& p : text.nodes) {
        long long tag = p.tag;
        ASSERT_TRUE(find_node(bin, tag)) << tag;
        const MshNode& q = *find_node(bin, tag);
        EXPECT_NEAR(q.x, p.x, 1e-15 * 2) << tag;
        EXPECT_NEAR(q.y, p.y, 1e-15 * 2) << tag;
        EXPECT_EQ(q.z, p.z) << tag;
    }
    ASSERT_EQ(bin.groups.size(), text.groups.size());
    for (std::size_t g = 0; g < text.groups.size(); ++g) {
        const MshGroup &a = text.groups[g], &b = bin.groups[g];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.dim, a.dim);
        EXPECT_EQ(b.entities, a.entities);
        ASSERT_EQ(b.elements.size(), a.elements.size()) << a.name;
        for (std::size_t e = 0; e < a.elements.size(); ++e) {
            EXPECT_EQ(b.elements[e].tag, a.elements[e].tag);
            EXPECT_EQ(b.elements[e].type, a.elements[e].type);
            EXPECT_EQ(b.elements[e].nodes, a.elements[e].nodes);
        }
    }
    std::string bytes = support::read_file(dir + "cylinder-bin.msh");
    // A node tag past the signed range (2^63 + 72), where a tag is a size_t.
    std::string beyond = bytes;
    std::size_t first_tag = beyond.find("$Nodes\n") + 7 + 4 * sizeof(std::size_t) + 3 * sizeof(int) + sizeof(std::size_t);
    std::size_t huge = (std::size_t{1} << 63) + 72;
    beyond.replace(first_tag, sizeof huge, reinterpret_cast<const char*>(&huge), sizeof huge);
    try {
        parse_msh(beyond, "big.msh");
        ADD_FAILURE() << "a node tag of 2^63 + 72 was read";
    } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()), "big.msh: byte " + std::to_string(first_tag + sizeof huge) +
                                             ": node tag 9223372036854775880 out of range: tags are positive");
    }
    for (std::size_t cut : {bytes.size() / 3, bytes.size() - 40}) {
        try {
            parse_msh(bytes.substr(0, cut), "cut.msh");
            ADD_FAILURE() << "a binary mesh cut at byte " << cut << " was read";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("cut.msh: byte "), std::string::npos) << e.what();
        }
    }
}
