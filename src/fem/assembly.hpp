// The global system: assembly of KGLOB, the load vector and the supports.
#pragma once

#include <cstdio>

#include "model/model.hpp"

namespace planefe {

// KGLOB from every element in number order; the element routines also fill
// AREA, VOLUME and the scratch streams. One warning line on `warn` for each
// clockwise triangle and each quadrilateral with det J not positive.
void ASSEMBLE(Model& M, std::FILE* warn);

// Adds KE of element e into KGLOB; type 3 is a triangle, anything else four nodes.
void SCATTER_KE(Model& M, int e, int type);

// FGLOB from the nodal forces and the inertial loads.
void LOAD_VECTOR(Model& M);

// Penalty on every prescribed direction, then the spring stiffness.
void APPLY_SUPPORTS(Model& M);

}  // namespace planefe
