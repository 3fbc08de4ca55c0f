// Whether the supports hold every part of a model as a rigid body: a part is
// a set of nodes joined by elements that have stiffness, and it is held when
// its supports (prescribed directions and springs) leave it no translation
// and no rotation; in axisymmetry (x radial) the one rigid motion is the
// translation along the axis. A part that is not held makes the stiffness matrix
// singular whatever the elements are; what this finds is said in words
// (describe), by the program and by planefe-mesh alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "model/model.hpp"

namespace planefe {

// A model's nodes, supports and stiff elements as the test needs them.
struct HoldView {
    std::span<const double> x, y;           // node n at n - 1
    std::span<const unsigned char> held;    // node n at n - 1: bit 0 held in x, bit 1 in y
    std::span<const std::int64_t> eptr;     // element e's nodes: enodes[eptr[e - 1]] .. enodes[eptr[e] - 1]
    std::span<const std::int32_t> enodes;   // 1-based node numbers
    // Element e at e - 1: 0 when its material gives it no stiffness, 1 in the
    // plane, 2 in axisymmetry.
    std::span<const unsigned char> stiff;
};

struct Unheld {
    enum Kind {
        NODE,      // a node of no element with stiffness, free in x and/or y
        PART,      // a part with no support at all
        X,         // a part with no support in x
        Y,         // nor in y
        ROTATION,  // a part whose supports all let it turn about one point
    } kind = PART;
    std::int64_t node = 0;  // NODE: the node; otherwise the part's lowest node
    bool whole = false;     // the part is the whole model
    bool free_x = false, free_y = false;  // NODE: its free directions
    bool in_element = false;              // NODE: it belongs to elements, none with stiffness
    std::int64_t about = 0;               // ROTATION: the part's node at the point, 0 for none
    double cx = 0.0, cy = 0.0;            // ROTATION: the point
};

// The part of the lowest node that is not held, if any.
std::optional<Unheld> first_unheld(const HoldView& v);

// The same for a model as read.
std::optional<Unheld> first_unheld(const Model& M);

// "nothing holds node 12 in y (it belongs to no element)", "the model can
// rotate about node 1", ...; `node_name`, when given, names a node instead
// of "node N".
std::string describe(const Unheld& u, const std::function<std::string(std::int64_t)>& node_name = {});

// What a material of analysis type `type`, modulus E (E1 of an orthotropic
// one) and thickness THICK
// gives its elements, as HoldView::stiff counts it: 0 no stiffness (E = 0,
// or THICK = 0 where the thickness is a factor: other than plane strain and
// axisymmetry), 1 stiffness in the plane, 2 in axisymmetry.
unsigned char stiffness_of(int type, double E, double THICK);

}  // namespace planefe
