// The verdict on a solution, the same on both systems: a model held and well
// conditioned is silent; one whose displacements keep fewer digits than the
// report prints is solved with a warning; one that nothing holds, or a
// mechanism, ends with status 2 and a warning that names what is most likely
// wrong (the exact system still writes its report, the sparse one none).
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

using namespace fixtures;
using namespace support;

namespace {

struct Node {
    double x, y;
};
struct Element {
    int kind, material, npg;
    std::vector<int> nodes;
};

std::string model(const std::vector<Node>& nodes, const std::vector<Element>& elements,
                  const std::vector<std::string>& materials, const std::vector<std::string>& supports,
                  const std::string& force) {
    std::ostringstream s;
    s << "VERDICT\nNODES\n" << nodes.size() << "\n";
    for (std::size_t k = 0; k < nodes.size(); ++k) s << k + 1 << " " << nodes[k].x << " " << nodes[k].y << " 0.0\n";
    s << "ELEMENTS\n" << elements.size() << "\n";
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const Element& el = elements[e];
        s << e + 1 << " " << el.kind << " " << el.material << " " << el.npg << "\n";
        for (std::size_t k = 0; k < el.nodes.size(); ++k) s << (k ? " " : "") << el.nodes[k];
        s << "\n";
    }
    s << "MATERIALS\n";
    for (const std::string& m : materials) s << m << "\n";
    s << "SUPPORTS\n" << supports.size() << "\n";
    for (const std::string& t : supports) s << t << "\n";
    s << "FORCES\n1\n" << force << "\nACCELERATION\n0.0 0.0 1.0\n";
    return s.str();
}

const std::vector<Node> SQUARE = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::string STEEL = "1 1 210000.0 0.3 0.0 1.0";
const std::string FIXED = "1 1\n1 1 0.0 0.0";  // node 1 held in x and y
const std::string ROLLER = "2 1\n0 1 0.0 0.0";  // node 2 held in y

// A soft clamped square (E = 1) carrying a stiff one (E = k) above it.
std::string stiff_on_soft(const std::string& k) {
    return model({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 2}, {0, 2}},
                 {{4, 1, 2, {1, 2, 3, 4}}, {4, 2, 2, {4, 3, 5, 6}}}, {"1 1 1.0 0.3 0.0 1.0", "2 1 " + k + " 0.3 0.0 1.0"},
                 {FIXED, "2 1\n1 1 0.0 0.0"}, "5 1.0 0.0");
}

// A cantilever strip of n cells 1 x 0.25, clamped at x = 0 and loaded at its tip.
std::string strip(int n) {
    std::vector<Node> nodes;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= n; ++i) nodes.push_back({static_cast<double>(i), 0.25 * j});
    std::vector<Element> elements;
    for (int i = 1; i <= n; ++i) elements.push_back({4, 1, 2, {i, i + 1, i + n + 2, i + n + 1}});
    return model(nodes, elements, {STEEL}, {FIXED, std::to_string(n + 2) + " 1\n1 1 0.0 0.0"},
                 std::to_string(2 * n + 2) + " 0.0 -1.0");
}

// A clamped grid of n x n unit squares with one more square hanging on its
// top right corner, free to turn about that node: a mechanism of four nodes
// in a held model, whose turn sums to nothing over the model.
std::string hinged_square(int n) {
    std::vector<Node> nodes;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) nodes.push_back({static_cast<double>(i), static_cast<double>(j)});
    nodes.push_back({n + 1.0, static_cast<double>(n)});
    nodes.push_back({n + 1.0, n + 1.0});
    nodes.push_back({static_cast<double>(n), n + 1.0});
    std::vector<Element> elements;
    auto at = [&](int i, int j) { return j * (n + 1) + i + 1; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) elements.push_back({4, 1, 2, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}});
    int corner = at(n, n), last = (n + 1) * (n + 1);
    elements.push_back({4, 1, 2, {corner, last + 1, last + 2, last + 3}});
    std::vector<std::string> supports;
    for (int j = 0; j <= n; ++j) supports.push_back(std::to_string(at(0, j)) + " 1\n1 1 0.0 0.0");
    return model(nodes, elements, {STEEL}, supports, std::to_string(corner) + " 0.0 -100.0");
}

// The value `condition` shows in a warning of no digit left: rounding noise.
std::string masked(const std::string& err) {
    return std::regex_replace(err, std::regex("no digit of the displacements can be trusted \\(condition [0-9.E+]+\\)"),
                              "no digit of the displacements can be trusted (condition #)");
}

// UX and VY of node n in a report.
std::pair<double, double> displacement(const std::string& report, int n) {
    std::istringstream s(report.substr(report.find("SPOSTAMENTI NODALI")));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(s, line);
    int node = 0;
    double ux = 0, vy = 0;
    while (s >> node >> ux >> vy)
        if (node == n) return {ux, vy};
    ADD_FAILURE() << "no displacement of node " << n;
    return {0, 0};
}

const std::string SINGULAR = "warning: the stiffness matrix is singular: ";
const std::string SPARSE_TAIL = "; no report is written\n";
const std::string ILL = "warning: the stiffness matrix is ill conditioned: about ";

struct Case {
    const char* name;
    std::string model;
    int status;
    std::string exact_err, sparse_err;
    int loaded = 0;  // a node whose displacement both systems report, to the digits they trust
};

}  // namespace

TEST(Verdict, BothSystemsReachTheSameOutcome) {
    const std::string HOURGLASS = "a mechanism lets node 4 move in x (element 1 has 1 Gauss point per direction, too "
                                  "few to give its hourglass modes stiffness)";
    const std::vector<Case> cases = {
        {"free-floating", model(SQUARE, {{4, 1, 2, {1, 2, 3, 4}}}, {STEEL}, {}, "3 100.0 0.0"), 2,
         SINGULAR + "nothing holds the model (it has no supports)\n",
         SINGULAR + "nothing holds the model (it has no supports)" + SPARSE_TAIL},
        {"held in x only", model(SQUARE, {{4, 1, 2, {1, 2, 3, 4}}}, {STEEL}, {"1 1\n1 0 0.0 0.0", "4 1\n1 0 0.0 0.0"}, "3 100.0 0.0"),
         2, SINGULAR + "nothing holds the model in y\n", SINGULAR + "nothing holds the model in y" + SPARSE_TAIL},
        {"hinged at one point", model(SQUARE, {{4, 1, 2, {1, 2, 3, 4}}}, {STEEL}, {FIXED}, "3 100.0 0.0"), 2,
         SINGULAR + "the model can rotate about node 1\n", SINGULAR + "the model can rotate about node 1" + SPARSE_TAIL},
        {"hourglass", model(SQUARE, {{4, 1, 1, {1, 2, 3, 4}}}, {STEEL}, {FIXED, ROLLER}, "3 100.0 0.0"), 2,
         SINGULAR + HOURGLASS + "\n",
         SINGULAR + HOURGLASS + "; no digit of the displacements can be trusted (condition #)" + SPARSE_TAIL},
        {"a square hinged at a corner of a clamped grid", hinged_square(10), 2,
         SINGULAR + "a mechanism lets node 123 move in y (parts joined at a single node, or elements that deform "
                    "without stiffness); no digit of the displacements can be trusted (condition #)\n",
         SINGULAR + "a mechanism lets node 124 move in x (parts joined at a single node, or elements that deform "
                    "without stiffness); no digit of the displacements can be trusted (condition #)" + SPARSE_TAIL},
        {"a node outside every element",
         model({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 3}}, {{4, 1, 2, {1, 2, 3, 4}}}, {STEEL}, {FIXED, ROLLER}, "3 100.0 0.0"), 2,
         SINGULAR + "nothing holds node 5 (it belongs to no element)\n",
         SINGULAR + "nothing holds node 5 (it belongs to no element)" + SPARSE_TAIL},
        {"stiff on soft, 1E4", stiff_on_soft("1.0E4"), 0, "", "", 5},
        {"stiff on soft, 1E6", stiff_on_soft("1.0E6"), 0, "", "", 5},
        {"stiff on soft, 1E8", stiff_on_soft("1.0E8"), 0, "", "", 5},
        {"stiff on soft, 1E10", stiff_on_soft("1.0E10"), 0,
         ILL + "3 digits of the displacements can be trusted, fewer than the 5 printed (condition 1.2E+12; the weakest "
               "pivot is at node 6 in x)\n",
         ILL + "3 digits of the displacements can be trusted, fewer than the 5 printed (condition 1.2E+12; the weakest "
               "pivot is at node 4 in x)\n",
         5},
        {"slender cantilever strip", strip(200), 0,
         ILL + "4 digits of the displacements can be trusted, fewer than the 5 printed (condition 4.3E+11; the weakest "
               "pivot is at node 402 in y)\n",
         ILL + "4 digits of the displacements can be trusted, fewer than the 5 printed (condition 4.3E+11; the weakest "
               "pivot is at node 401 in y)\n",
         402},
        {"NU = 0.5 in plane strain", model(SQUARE, {{4, 1, 2, {1, 2, 3, 4}}}, {"1 2 210000.0 0.5 0.0 1.0"}, {FIXED, ROLLER}, "3 100.0 0.0"),
         1,
         "warning: material 1: NU = 0.5 divides by zero in plane strain (1 - 2 NU = 0)\n"
         "\nrun-time error F6400: floating-point fault\n- floating-point error: divide by zero\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result run[2];
        std::string report[2];
        for (int sparse = 0; sparse < 2; ++sparse) {
            Folder dir;
            write_file(dir / "model.dat", c.model);
            write_file(dir / "old.rep", OLD_REPORT);
            run[sparse] = run_planefe(dir.path, typed("model.dat", "old.rep"),
                                      {.args = sparse ? std::vector<std::string>{"--solver", "sparse"}
                                                      : std::vector<std::string>{}});
            report[sparse] = read_file(dir / "old.rep");
            EXPECT_EQ(run[sparse].status, c.status) << (sparse ? "sparse" : "exact");
            // The exact path writes its report for a singular system; a
            // fault, or the sparse path's singular system, leaves the old one.
            bool written = c.status == 0 || (c.status == 2 && !sparse);
            EXPECT_EQ(report[sparse] != OLD_REPORT, written) << (sparse ? "sparse" : "exact");
        }
        EXPECT_EQ(masked(run[0].err), c.exact_err);
        EXPECT_EQ(masked(run[1].err), c.status == 1 ? c.exact_err : c.sparse_err);
        EXPECT_EQ(run[1].out, run[0].out);
        if (c.loaded) {
            // Two solutions of their own agree to the digits both trust.
            auto [ux0, vy0] = displacement(report[0], c.loaded);
            auto [ux1, vy1] = displacement(report[1], c.loaded);
            double big = std::max(std::fabs(ux0), std::fabs(vy0));
            EXPECT_GT(big, 0.0);
            double tolerance = c.exact_err.empty() ? 1e-4 : 1e-2;
            EXPECT_LE(std::fabs(ux1 - ux0), tolerance * big);
            EXPECT_LE(std::fabs(vy1 - vy0), tolerance * big);
        }
    }
}
