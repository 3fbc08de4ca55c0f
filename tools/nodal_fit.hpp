// How the tools' nodal stresses come from an element's integration points:
// the field fitted to the points, evaluated at the element's nodes.
#pragma once

#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe::tools {

// The weight W[k][p] of point p's stress in node k's (both from 0), the
// points in the rule's order. A constant fit (one point) gives every node
// the point's value as it is.
struct NodalFit {
    int nodes = 0, points = 0;
    bool constant = false;
    double W[MAX_ELEMENT_NODES][MAXGP] = {};
};

// The fit of an element of the given kind and NPGAUSS (1..MOST_NPG for a
// quadrilateral), over the points of its rule (fem/element_kinds); the
// table of fits is made at the first call, so that threads may then share it.
const NodalFit& nodal_fit(int kind, int npg);

}  // namespace planefe::tools
