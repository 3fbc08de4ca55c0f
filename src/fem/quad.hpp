// The four-node isoparametric quadrilateral.
#pragma once

#include "fem/results.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// SHAPE and DSHAPE at (xi, eta).
void QUAD_SHAPE(double xi, double eta, ElementWork& W);

// KE (8 x 8, accumulated) of quadrilateral e from DMAT; its AREA and VOLUME,
// and one record pair per Gauss point. Returns true when det J is not
// positive at some Gauss point.
bool QUAD_KE(const Model& M, int e, ElementWork& W, Results& R);

}  // namespace planefe
