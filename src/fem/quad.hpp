// The four-node isoparametric quadrilateral.
#pragma once

#include "fem/element.hpp"
#include "fem/work_area.hpp"

namespace planefe {

// SHAPE and DSHAPE at (xi, eta).
void QUAD_SHAPE(double xi, double eta, ElementWork& W);

// KE (8 x 8, accumulated) of the quadrilateral from DMAT over the points of
// `rule`, and one record pair per point; returns its area and volume.
ElementSizes QUAD_KE(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule& rule, ElementWork& W);

}  // namespace planefe
