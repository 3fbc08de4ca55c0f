// How the tools' nodal stresses come from an element's integration points:
// the field fitted to the points (fem/point_fit), evaluated at the element's
// nodes.
#pragma once

#include "fem/point_fit.hpp"

namespace planefe::tools {

// W[k][p]: the weight of point p's stress in node k's (both from 0).
using NodalFit = PointFit;

// The fit of an element of the given kind and NPGAUSS (1..MOST_NPG for a
// quadrilateral), over the points of its rule (fem/element_kinds); the
// table of fits is made at the first call, so that threads may then share it.
const NodalFit& nodal_fit(int kind, int npg);

}  // namespace planefe::tools
