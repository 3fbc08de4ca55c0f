// Models whose numbers make a division by zero, an invalid operation or an
// overflow: each run ends at the fault with the error report naming its kind,
// exit status 1, the console lines up to the fault, and the old report as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

using namespace fixtures;
using namespace support;

namespace {

// A model of three or four nodes and one element, node 1 held in both
// directions and node 2 in y.
std::string model(const std::string& nodes, const std::string& element, const std::string& material,
                  const std::string& inertial = "0.0 0.0 1.0") {
    int count = 0;
    for (char c : nodes) count += c == '\n';
    return "FAULT\nNODES\n" + std::to_string(count) + "\n" + nodes + "ELEMENTS\n1\n" + element +
           "MATERIALS\n" + material + "\nCONSTRAINTS\n2\n1 1\n1 1 0.0 0.0\n2 1\n0 1 0.0 0.0\n" +
           "FORCES\n1\n3 1.0 1.0\nINERTIAL\n" + inertial + "\n";
}

// A whole model file of the given sections, with no supports and no forces.
std::string unsupported(const std::string& nodes, const std::string& elements, const std::string& material,
                        const std::string& inertial = "0.0 0.0 1.0") {
    return "test\nNODI\n" + nodes + "ELEMENTI\n" + elements + "MATERIALI\n" + material + "\nVINCOLI\n0\nFORZE\n0\nACC\n" +
           inertial + "\n";
}

const std::string TRIANGLE_NODES = "1 0.0 0.0 0.0\n2 2.0 0.0 0.0\n3 0.0 1.0 0.0\n";
const std::string TRIANGLE = "1 3 1 1\n1 2 3\n";
const std::string SQUARE_NODES = "1 1.0 0.0 0.0\n2 2.0 0.0 0.0\n3 2.0 1.0 0.0\n4 1.0 1.0 0.0\n";
const std::string QUAD = "1 4 1 2\n1 2 3 4\n";
// Nine nodes on a line, and a square across the axis x = 0 with nine nodes.
const std::string LINE_NODES = "1 0 0 0\n2 1 0 0\n3 2 0 0\n4 3 0 0\n5 4 0 0\n6 5 0 0\n7 6 0 0\n8 7 0 0\n9 8 0 0\n";
const std::string AXIS_SQUARE9 =
    "1 -1 0 0\n2 1 0 0\n3 1 2 0\n4 -1 2 0\n5 0 0 0\n6 1 1 0\n7 0 2 0\n8 -1 1 0\n9 0 1 0\n";
const std::string SQUARE_AT_0 = "4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n";

struct Fault {
    const char* name;
    std::string model;
    const char* kind;
    const char* last_console_line;  // the last line the console shows before the fault
    const char* warnings;           // on the standard error stream before the report
};

const std::vector<Fault>& faults() {
    static const std::vector<Fault> cases = {
        {"collinear triangle (0/0)", model("1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 2.0 0.0 0.0\n", TRIANGLE, "1 1 1000.0 0.3 0.0 1.0"),
         "invalid", "..... SOLUZIONE ......NEQ=          6", ""},
        // The area coordinates are divided before the strain operator, in every
        // build: a repeated node leaves the first sub-area as rounding noise
        // (A1 / A divides by zero first), a collinear triangle all sub-areas
        // zero (0 / 0 first), whatever the strain operator's numerators.
        {"repeated node, sub-area of rounding noise", model("1 0.0 0.0 0.0\n2 10.0 10.0 0.0\n3 10.0 10.0 0.0\n", TRIANGLE, "1 1 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6", ""},
        {"repeated node, axisymmetric", model("1 0.0 0.0 0.0\n2 10.0 10.0 0.0\n3 10.0 10.0 0.0\n", TRIANGLE, "1 3 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6", ""},
        {"collinear triangle, sloping", model("1 5.0 4.0 0.0\n2 3.0 6.0 0.0\n3 -1.0 10.0 0.0\n", TRIANGLE, "1 1 1000.0 0.3 0.0 1.0"),
         "invalid", "..... SOLUZIONE ......NEQ=          6", ""},
        {"zero Jacobian", model("1 0.0 0.0 0.0\n2 1.0 0.0 0.0\n3 2.0 0.0 0.0\n4 3.0 0.0 0.0\n", QUAD, "1 1 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          8", ""},
        {"axisymmetric centroid on the axis", model("1 -1.0 0.0 0.0\n2 1.0 0.0 0.0\n3 0.0 1.0 0.0\n", TRIANGLE, "1 3 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6", ""},
        {"axisymmetric Gauss point on the axis", model("1 -1.0 0.0 0.0\n2 1.0 0.0 0.0\n3 1.0 1.0 0.0\n4 -1.0 1.0 0.0\n", "1 4 1 1\n1 2 3 4\n", "1 3 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          8", ""},
        {"plane stress, NU = 1 (1 - NU NU)", model(TRIANGLE_NODES, TRIANGLE, "1 1 1000.0 1.0 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6",
         "warning: material 1: NU = 1 divides by zero in plane stress (1 - NU^2 = 0)\n"},
        {"plane strain, NU = 0.5 (1 - 2 NU)", model(TRIANGLE_NODES, TRIANGLE, "1 2 1000.0 0.5 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6",
         "warning: material 1: NU = 0.5 divides by zero in plane strain (1 - 2 NU = 0)\n"},
        {"plane strain, NU = -1 (1 + NU)", model(TRIANGLE_NODES, TRIANGLE, "1 2 1000.0 -1.0 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6",
         "warning: material 1: NU = -1 divides by zero in plane strain (1 + NU = 0)\n"},
        {"axisymmetric, NU = 1 (1 - NU)", model(SQUARE_NODES, QUAD, "1 3 1000.0 1.0 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          8",
         "warning: material 1: NU = 1 divides by zero in axisymmetry (1 - NU = 0)\n"},
        {"axisymmetric, NU = 0.5 (1 - 2 NU)", model(SQUARE_NODES, QUAD, "1 3 1000.0 0.5 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          8",
         "warning: material 1: NU = 0.5 divides by zero in axisymmetry (1 - 2 NU = 0)\n"},
        {"inertial direction (0, 0)", model(TRIANGLE_NODES, TRIANGLE, "1 1 1000.0 0.3 0.0 1.0", "9.81 0.0 0.0"),
         "invalid", "LETTO FORZE          1", ""},
        {"plane stress, E = 0, at the report (NU / E)", model(TRIANGLE_NODES, TRIANGLE, "1 1 0.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=          6",
         "warning: material 1: E = 0 gives its elements no stiffness\n"
         "warning: the stiffness matrix is singular: nothing holds node 2 in x (its elements have no stiffness)\n"},
        {"coordinates near 1E308", model("1 0.0 0.0 0.0\n2 1.0E308 0.0 0.0\n3 0.0 1.0E308 0.0\n", TRIANGLE, "1 1 1000.0 0.3 0.0 1.0"),
         "overflow", "..... SOLUZIONE ......NEQ=          6", ""},
        {"E near 1E308", model(TRIANGLE_NODES, TRIANGLE, "1 1 1.7E308 0.3 0.0 1.0"),
         "overflow", "..... SOLUZIONE ......NEQ=          6", ""},
        {"inertial load near 1E308", model(TRIANGLE_NODES, TRIANGLE, "1 1 1000.0 0.3 1.0E308 1.0", "1.0E308 0.0 1.0"),
         "overflow", "..... SOLUZIONE ......NEQ=          6", ""},
        // The quadratic elements.
        {"zero Jacobian, eight nodes", model(LINE_NODES, "1 8 1 2\n1 3 5 7 2 4 6 8\n", "1 1 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=         18", ""},
        {"zero Jacobian, six nodes", model(LINE_NODES, "1 6 1 2\n1 3 5 2 4 6\n", "1 2 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=         18", ""},
        // At the centre of the nine-node element node 1's shape function is 0:
        // its hoop term 0 / 0 is the first fault.
        {"axisymmetric Gauss point on the axis, nine nodes", model(AXIS_SQUARE9, "1 9 1 1\n1 2 3 4 5 6 7 8 9\n", "1 3 1000.0 0.3 0.0 1.0"),
         "invalid", "..... SOLUZIONE ......NEQ=         18", ""},
        {"coordinates near 1E308, eight nodes",
         model("1 0.0 0.0 0.0\n2 1.0E308 0.0 0.0\n3 1.0E308 1.0E308 0.0\n4 0.0 1.0E308 0.0\n5 0.5E308 0.0 0.0\n"
               "6 1.0E308 0.5E308 0.0\n7 0.5E308 1.0E308 0.0\n8 0.0 0.5E308 0.0\n",
               "1 8 1 2\n1 2 3 4 5 6 7 8\n", "1 1 1000.0 0.3 0.0 1.0"),
         "overflow", "..... SOLUZIONE ......NEQ=         16", ""},
        {"axisymmetric Gauss point on the axis, eight nodes", model(AXIS_SQUARE9, "1 8 1 1\n1 2 3 4 5 6 7 8\n", "1 3 1000.0 0.3 0.0 1.0"),
         "divide by zero", "..... SOLUZIONE ......NEQ=         18", ""},
        // The same faults in models that hold nothing and carry no force.
        {"collinear triangle, unsupported", unsupported("3\n1 0 0 0\n2 1 0 0\n3 2 0 0\n", "1\n1 3 1 1\n1 2 3\n", "1 1 1. 0.3 0. 1."),
         "invalid", "..... SOLUZIONE ......NEQ=          6", ""},
        {"plane stress, NU = 1, quadrilateral, unsupported", unsupported(SQUARE_AT_0, "1\n" + QUAD, "1 1 1. 1.0 0. 1."),
         "divide by zero", "..... SOLUZIONE ......NEQ=          8",
         "warning: material 1: NU = 1 divides by zero in plane stress (1 - NU^2 = 0)\n"},
        {"inertial direction (0, 0), quadrilateral, unsupported",
         unsupported(SQUARE_AT_0, "1\n" + QUAD, "1 1 1. 0.3 0. 1.", "9.81 0 0"), "invalid", "LETTO FORZE          0", ""},
        // The solution is zero, but the solver's reciprocal of the pivot 1E-310 overflows.
        {"a node held only by springs, KX = 1E-310",
         "SPRINGS\nNODES\n1\n1 0.0 0.0 0.0\nELEMENTS\n0\nMATERIALS\nSUPPORTS\n1\n1 2\n1E-310 1.0\nFORCES\n0\n"
         "ACCELERATION\n0.0 0.0 1.0\n",
         "overflow", "..... SOLUZIONE ......NEQ=          2", ""},
    };
    return cases;
}

TEST(NumericFaults, EachFaultEndsTheRunWithItsReport) {
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        Folder dir;
        write_file(dir / "model.dat", f.model);
        write_file(dir / "old.rep", OLD_REPORT);
        Result r = run_planefe(dir.path, typed("model.dat", "old.rep"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(f.warnings) + "\nrun-time error F6400: floating-point fault\n"
                                                   "- floating-point error: " + f.kind + "\n");
        std::string last = std::string("\n") + f.last_console_line + "\n";
        ASSERT_GE(r.out.size(), last.size());
        EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
        EXPECT_EQ(read_file(dir / "old.rep"), OLD_REPORT);
        EXPECT_EQ(list(dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
    }
}

}  // namespace
