// Whole runs of the real executable: singular systems, springs, prescribed
// displacements, element warnings and the report file.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"

namespace {

struct Folder {
    support::Folder tmp;
    const std::string dir = tmp.path;
    std::string path(const std::string& name) const { return tmp / name; }
    support::Result run(const std::string& model, const std::string& old_report = "") {
        support::write_file(path("m.dat"), model);
        if (!old_report.empty()) support::write_file(path("m.rep"), old_report);
        return support::run_planefe(dir, "m.dat\nm.rep\n");
    }
    std::string report() const { return support::read_file(path("m.rep")); }
};

// A model from its sections; `elements` holds the element count and lines.
std::string model(const std::string& nodes, const std::string& elements, const std::string& materials,
                  const std::string& supports, const std::string& forces = "0\n",
                  const std::string& acc = "0.0 0.0 1.0\n") {
    return "test\nNODI\n" + nodes + "ELEMENTI\n" + elements + "MATERIALI\n" + materials + "VINCOLI\n" + supports +
           "FORZE\n" + forces + "ACC\n" + acc;
}

const std::string SQUARE = "4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n";
const std::string QUAD = "1\n1 4 1 2\n1 2 3 4\n";

// RX, RY of node n from the reaction lines, or nothing.
bool reaction(const std::string& report, int n, double& rx, double& ry) {
    std::size_t at = report.find("REAZIONI VINCOLARI");
    std::istringstream s(report.substr(at));
    std::string line;
    std::getline(s, line);
    std::getline(s, line);
    std::getline(s, line);
    int node = 0;
    while (s >> node >> rx >> ry)
        if (node == n) return true;
    return false;
}

}  // namespace

TEST(Analysis, SingularSystemIsReportedAndStillWritten) {
    // Node 5 belongs to no element and has no support: a zero row and column.
    Folder f;
    support::Result r = f.run(model("5\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 3 3 0\n", QUAD, "1 1 1. 0.3 0. 1.\n",
                                "2\n1 1\n1 1 0. 0.\n4 1\n1 0 0. 0.\n", "1\n3 1. 0.\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "warning: the stiffness matrix is singular: nothing holds node 5 (it belongs to no element)\n");
    EXPECT_NE(f.report().find("REAZIONI VINCOLARI"), std::string::npos);
}

TEST(Analysis, SpringsCarryLoadAndReact) {
    // The square rests on rollers in y along its bottom and is held in x only
    // by springs at nodes 1 and 4; a force of 2 pulls nodes 2 and 3 in -x.
    Folder f;
    support::Result r = f.run(model(SQUARE, QUAD, "1 1 1000. 0.0 0. 1.\n",
                                "4\n1 1\n0 1 0. 0.\n2 1\n0 1 0. 0.\n1 2\n50. 0.\n4 2\n50. 0.\n",
                                "2\n2 -1. 0.\n3 -1. 0.\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    double rx1 = 0, ry1 = 0, rx4 = 0, ry4 = 0;
    ASSERT_TRUE(reaction(f.report(), 1, rx1, ry1));
    ASSERT_TRUE(reaction(f.report(), 4, rx4, ry4));  // held by its spring alone
    EXPECT_NEAR(rx1 + rx4, 2.0, 1e-9);
    EXPECT_EQ(ry4, 0.0);
    EXPECT_NE(f.report().find("   4               .5000E+02   .0000E+00\r\n"), std::string::npos);
}

TEST(Analysis, ReactionsOfPrescribedDisplacementsAreNotQuantized) {
    // Uniaxial stretch of the unit square by 0.01: the right edge carries
    // E * strain = 10, shared equally by nodes 2 and 3.
    Folder f;
    support::Result r = f.run(model(SQUARE, QUAD, "1 1 1000. 0.0 0. 1.\n",
                                "4\n1 1\n1 1 0. 0.\n4 1\n1 0 0. 0.\n2 1\n1 0 0.01 0.\n3 1\n1 0 0.01 0.\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    double rx = 0, ry = 0;
    ASSERT_TRUE(reaction(f.report(), 2, rx, ry));
    EXPECT_NEAR(rx, 5.0, 1e-9);
    ASSERT_TRUE(reaction(f.report(), 3, rx, ry));
    EXPECT_NEAR(rx, 5.0, 1e-9);
    ASSERT_TRUE(reaction(f.report(), 1, rx, ry));
    EXPECT_NEAR(rx, -5.0, 1e-6);
}

TEST(Analysis, ClockwiseElementsAreComputedWithAWarning) {
    Folder f;
    support::Result r = f.run(model("5\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 2 0 0\n",
                                "2\n1 4 1 2\n1 4 3 2\n2 3 1 7\n2 3 5\n", "1 1 1. 0.3 0. 1.\n",
                                "2\n1 1\n1 1 0. 0.\n4 1\n1 1 0. 0.\n", "1\n5 1. 0.\n"));
    EXPECT_EQ(r.err,
              "warning: quadrilateral 1 has det J not positive at a Gauss point (clockwise or distorted)\n"
              "warning: triangle 2 is numbered clockwise; its strains and stresses change sign\n");
    EXPECT_EQ(r.status, 0);
    // The triangle's rule is not formed: its point count is echoed as read.
    EXPECT_NE(f.report().find("   2       2     3     5     1  7           .5000        .5000\r\n"),
              std::string::npos);
    EXPECT_NE(f.report().find("   1       1     4     3     2     1  2         -1.0000      -1.0000\r\n"),
              std::string::npos);
}

TEST(Analysis, ANewReportReplacesALongerOldOne) {
    Folder f;
    std::string old(200000, 'x');
    support::Result r = f.run(support::grid(2, 1), old);
    ASSERT_EQ(r.status, 0);
    std::string rep = f.report();
    EXPECT_EQ(rep.find('x'), std::string::npos);
    EXPECT_EQ(rep.substr(rep.size() - 2), "\r\n");
}
