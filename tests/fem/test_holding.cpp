// What the model's data alone tell of its solution: whether the supports hold
// every part as a rigid body, and which material values fault or leave the
// elements without stiffness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem/materials.hpp"
#include "fem/rigid_body.hpp"
#include "support/store.hpp"

using namespace planefe;

namespace {

// Two unit squares side by side (nodes 1 to 6, the second square's nodes 2,
// 5, 6, 3), one material; `held` lists node, x, y flags.
struct Held {
    int node;
    bool x, y;
};
// Builds the model each support case starts from. A direction not flagged in `held` keeps whatever
// support::fill left there, and `apart` and `extra_nodes` only lengthen the node list behind the
// first six nodes.
Model squares(const std::vector<Held>& held, int antype = PLANE_STRESS, int extra_nodes = 0, bool apart = false) {
    support::Mesh mesh;
    mesh.xy = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}, {5, 0}, {6, 0}, {6, 1}, {5, 1}};
    // The list holds ten points, and the resize keeps the first 6, or 10 with `apart`. One extra
    // node without `apart` therefore becomes node 7 at (5, 0); the filler (9, 9) is used only past
    // the tenth point.
    mesh.xy.resize(static_cast<std::size_t>(6 + (apart ? 4 : 0) + extra_nodes), {9, 9});
    mesh.elems = {{{1, 2, 3, 4}}, {{2, 5, 6, 3}}};
    // The third square shares no node with the other two, so supports on those cannot hold it.
    if (apart) mesh.elems.push_back({{7, 8, 9, 10}});
    Model M;
    support::fill(M, mesh, {antype, 1.0, 0.3, 1.0});
    // Sized for all nodes here so that a case can set a spring on the returned model.
    M.SPRING.size_to(M.NNODES);
    for (const Held& h : held) {
        if (h.x) M.UBAR(1, h.node) = 0.0;
        if (h.y) M.UBAR(2, h.node) = 0.0;
    }
    return M;
}

// Turns the result into text that a case can compare whole. Only the first unheld motion is
// described, so a model with several loose motions still gives one message.
std::string verdict(const Model& M) {
    std::optional<Unheld> u = first_unheld(M);
    return u ? describe(*u) : "held";
}

}  // namespace

// No system is solved here. A support in x stops motion along the horizontal line through its
// node, one in y along the vertical line, and a rotation stays free about a point where all these
// lines meet. With x held at nodes 4 and 6 (y = 1) and y at node 2 (x = 1), that point is (1, 1),
// node 3.
TEST(Holding, SupportsThatLeaveARigidMotionAreNamed) {
    struct Case {
        const char* name;
        Model M;
        std::string expected;
    };
    Model spring = squares({{1, true, true}});
    spring.SPRING(2, 5) = 10.0;  // a spring holds as a support does
    // The same supports as in the case of a point and a roller, which is held, so only the missing
    // stiffness changes the verdict. Node 1 is fixed both ways, which makes node 2 the first loose
    // one.
    Model weak = squares({{1, true, true}, {5, false, true}});
    weak.PROPS(4, 1) = 0.0;  // plane stress of no thickness: no element has stiffness
    const Case cases[] = {
        {"no support", squares({}), "nothing holds the model (it has no supports)"},
        {"x only", squares({{1, true, false}, {4, true, false}}), "nothing holds the model in y"},
        {"y only", squares({{1, false, true}, {5, false, true}}), "nothing holds the model in x"},
        {"one point", squares({{1, true, true}}), "the model can rotate about node 1"},
        {"x on one line, y at a point of it", squares({{1, true, true}, {2, true, false}, {5, true, false}}),
         "the model can rotate about node 1"},
        {"x on one line, y on another", squares({{4, true, false}, {2, false, true}, {6, true, false}}),
         "the model can rotate about node 3"},
        {"a point and a roller", squares({{1, true, true}, {5, false, true}}), "held"},
        {"x at two heights", squares({{1, true, false}, {4, true, false}, {5, false, true}}), "held"},
        {"a spring for the roller", spring, "held"},
        {"one support in x, one in y: about where their lines meet", squares({{1, true, false}, {5, false, true}}),
         "the model can rotate about node 5"},
        {"a node of no element", squares({{1, true, true}, {5, false, true}, {7, true, false}}, PLANE_STRESS, 1),
         "nothing holds node 7 in y (it belongs to no element)"},
        {"elements without stiffness", weak, "nothing holds node 2 (its elements have no stiffness)"},
        {"a part apart", squares({{1, true, true}, {5, false, true}, {8, true, false}}, PLANE_STRESS, 0, true),
         "nothing holds the part of the model at node 7 in y"},
        // In axisymmetry the one rigid motion is along the axis.
        {"axisymmetric, y only", squares({{1, false, true}}, AXISYMMETRIC), "held"},
        {"axisymmetric, x only", squares({{1, true, false}, {4, true, false}}, AXISYMMETRIC),
         "nothing holds the model in y"},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.M), c.expected) << c.name;
}

// Compares the whole list of findings, so both their number and their order matter; an empty list
// means nothing to report.
TEST(Holding, MaterialValuesThatFaultOrLeaveNoStiffness) {
    struct Case {
        int type;
        double E, nu, dens, thick;
        std::vector<std::string> expected;
    };
    // The limits depend on the analysis type. NU = 0.5 makes 1 - 2 NU zero in plane strain, while
    // in plane stress 1 - NU^2 is still 0.75 and the value only draws a remark.
    const Case cases[] = {
        {PLANE_STRESS, 210000.0, 0.3, 7.8e-9, 1.0, {}},
        {PLANE_STRAIN, 210000.0, 0.5, 0.0, 1.0, {"NU = 0.5 divides by zero in plane strain (1 - 2 NU = 0)"}},
        {AXISYMMETRIC, 210000.0, 1.0, 0.0, 1.0,
         {"NU = 1 divides by zero in axisymmetry (1 - NU = 0)"}},
        {PLANE_STRESS, 210000.0, -1.0, 0.0, 1.0, {"NU = -1 divides by zero in plane stress (1 - NU^2 = 0)"}},
        {PLANE_STRAIN, 210000.0, -1.0, 0.0, 1.0, {"NU = -1 divides by zero in plane strain (1 + NU = 0)"}},
        {PLANE_STRESS, 210000.0, -1.5, 0.0, 1.0, {"NU = -1.5 is below -1: the material matrix is not positive"}},
        {PLANE_STRAIN, 210000.0, 0.6, 0.0, 1.0, {"NU = 0.6 is above 0.5: in plane strain the material matrix is not positive"}},
        {PLANE_STRESS, 210000.0, 0.5, 0.0, 1.0, {"NU = 0.5 is 0.5 or more, as no compressible solid's is"}},
        {PLANE_STRESS, 210000.0, 1.5, 0.0, 1.0, {"NU = 1.5 is above 1: the material matrix is not positive"}},
        {PLANE_STRESS, 0.0, 0.3, 0.0, 0.0, {"E = 0 gives its elements no stiffness", "THICK = 0 gives its elements no stiffness"}},
        {PLANE_STRESS, -5.0, 0.3, -1.0, -2.0,
         {"E = -5 gives its elements a negative stiffness", "THICK = -2 gives its elements a negative stiffness",
          "DENS = -1 is negative: its weight acts against the acceleration"}},
        // The thickness is no factor of plane strain.
        {PLANE_STRAIN, 210000.0, 0.3, 0.0, 0.0, {}},
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps values from an earlier row out of the next.
        Model M;
        M.ANTYPE(1) = c.type;
        M.PROPS(1, 1) = c.E, M.PROPS(2, 1) = c.nu, M.PROPS(3, 1) = c.dens, M.PROPS(4, 1) = c.thick;
        EXPECT_EQ(material_findings(M, 1), c.expected) << "type " << c.type << " E " << c.E << " NU " << c.nu;
    }
    // An orthotropic material's constants stand for E and NU: only its
    // thickness is looked at.
    Model M;
    M.ANTYPE(1) = PLANE_STRESS;
    // This NU draws a finding for an isotropic material in plane stress, so its absence below
    // shows that it is not looked at.
    M.PROPS(2, 1) = 0.5;
    M.IS_ORTHO.size_to(MAXMAT, 0);
    M.ORTHO.resize(MAXMAT);
    // IS_ORTHO counts materials from 1 but ORTHO from 0, so ORTHO[0] belongs to material 1.
    M.IS_ORTHO(1) = 1;
    M.ORTHO[0] = {100.0, 50.0, 50.0, 0.3, 0.3, 0.3, 20.0, 0.0};
    EXPECT_EQ(material_findings(M, 1), (std::vector<std::string>{"THICK = 0 gives its elements no stiffness"}));
}
