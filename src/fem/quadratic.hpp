// The quadratic isoparametric elements: the six-node triangle, the eight-node
// serendipity and the nine-node Lagrange quadrilateral. Corners come first,
// counter-clockwise, then the mid-side nodes in edge order (1-2, 2-3, 3-1 or
// 1-2, 2-3, 3-4, 4-1), then the centre node of the nine-node element; edges
// may be curved.
#pragma once

#include "fem/results.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// The integration points of an element of the given kind into XIP, ETAP and
// WP, in the rule's order; returns their number. A quadrilateral takes the
// npg x npg Gauss rule, the xi index outer and the eta index inner, each
// weight the product of the eta weight and the xi weight. The six-node
// triangle takes the six-point rule of degree 4 whatever npg is: first the
// points near corners 1, 2, 3, then those near sides 1-2, 2-3, 3-1.
int QUADRATIC_RULE(int kind, int npg, ElementWork& W);

// SHAPE and DSHAPE at (xi, eta) of an element of the given kind: natural
// coordinates -1..1 for the quadrilaterals (node 1 at (-1, -1), node 3 at
// (1, 1)), the area coordinates L2 = xi and L3 = eta for the triangle.
void QUADRATIC_SHAPE(int kind, double xi, double eta, ElementWork& W);

// KE (2n x 2n, accumulated) of quadratic element e of n nodes from DMAT; its
// AREA, VOLUME and nodal volume shares VSHARE (the integral of each shape
// function times the thickness factor), and one record pair per point.
// Returns true when det J is not positive at some integration point.
bool QUADRATIC_KE(const Model& M, int e, ElementWork& W, Results& R);

}  // namespace planefe
