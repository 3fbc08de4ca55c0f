// Assembly of KGLOB from the element matrices.
#pragma once

#include <cstdio>

#include "fem/results.hpp"
#include "fem/system.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// Clears the system for the model's equations and adds every element's KE in
// number order (the elements computed by all threads at once); keeps each
// element's AREA, VOLUME and VSHARE in R, and its point records in R's
// scratch streams when R keeps them. One warning line on `warn` for each
// folded element (a clockwise triangle, an isoparametric element with det J
// not positive at a point), in element order.
void ASSEMBLE(const Model& M, GlobalSystem& K, ElementWork& W, Results& R, std::FILE* warn);

// Adds KE of element e into KGLOB: its leading 2n x 2n block for n nodes,
// column-major with leading dimension ld.
void SCATTER_KE(const Model& M, int e, const double* KE, int ld, GlobalSystem& K);

}  // namespace planefe
