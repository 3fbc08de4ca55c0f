// Assembly of KGLOB from the element matrices.
#pragma once

#include <cstdio>

#include "fem/results.hpp"
#include "fem/system.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// Clears the system for the model's equations and adds every element's KE in
// number order (the elements computed by all threads at once); the element routines also fill AREA, VOLUME and the scratch
// streams of R. One warning line on `warn` for each clockwise triangle and
// each quadrilateral or six-node triangle with det J not positive.
void ASSEMBLE(const Model& M, GlobalSystem& K, ElementWork& W, Results& R, std::FILE* warn);

// MATERIAL_D and the routine of element e's kind with KE cleared: KE, AREA,
// VOLUME (and VSHARE) and the point records in W. True when the element is
// folded (clockwise, or det J not positive somewhere).
bool element_matrices(const Model& M, int e, ElementWork& W, Results& R);

// Adds KE of element e into KGLOB: its leading 2n x 2n block for n nodes,
// column-major with leading dimension ld.
void SCATTER_KE(const Model& M, int e, const double* KE, int ld, GlobalSystem& K);

}  // namespace planefe
