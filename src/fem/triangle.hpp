// The three-node triangle with constant strain.
#pragma once

#include "fem/element.hpp"
#include "fem/work_area.hpp"

namespace planefe {

// Area of the triangle P1 P2 P3 in space.
double TRIANGLE_AREA(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3,
                     double Z3);

// KE (6 x 6), BMAT and DBMAT of the triangle from DMAT, and the record of its
// one point, at the centroid; returns its area and volume.
ElementSizes TRIANGLE_KE(const ElementGeometry& G, const ElementMaterial& mat, ElementWork& W);

// True when the nodes run clockwise in the x-y plane (its strains and
// stresses then change sign).
bool TRIANGLE_CLOCKWISE(const ElementGeometry& G);

}  // namespace planefe
