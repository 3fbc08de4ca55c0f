// The quadratic isoparametric elements: the six-node triangle, the eight-node
// serendipity and the nine-node Lagrange quadrilateral. Corners come first,
// counter-clockwise, then the mid-side nodes in edge order (1-2, 2-3, 3-1 or
// 1-2, 2-3, 3-4, 4-1), then the centre node of the nine-node element; edges
// may be curved.
#pragma once

#include "fem/element.hpp"
#include "fem/work_area.hpp"

namespace planefe {

// SHAPE and DSHAPE at (xi, eta): natural coordinates -1..1 for the
// quadrilaterals (node 1 at (-1, -1), node 3 at (1, 1)), the area
// coordinates L2 = xi and L3 = eta for the triangle.
void TRIANGLE6_SHAPE(double xi, double eta, ElementWork& W);
void QUAD8_SHAPE(double xi, double eta, ElementWork& W);
void QUAD9_SHAPE(double xi, double eta, ElementWork& W);

// The six-node triangle's rule, the six-point rule of degree 4: first the
// points near corners 1, 2, 3, then those near sides 1-2, 2-3, 3-1. (The
// quadrilaterals take the Gauss grid of their NPGAUSS, GAUSS_GRID.)
void TRIANGLE6_RULE(ElementRule& R);

// KE (2n x 2n, accumulated) of a quadratic element of n nodes with these
// shape functions from DMAT over the points of `rule`, and one record pair
// per point; returns its area, volume and nodal volume shares.
ElementSizes QUADRATIC_KE(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule& rule,
                          ShapeFunctions shape, ElementWork& W);

}  // namespace planefe
