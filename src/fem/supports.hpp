// The supports: prescribed displacements by a penalty, and springs.
#pragma once

#include "fem/system.hpp"
#include "model/model.hpp"

namespace planefe {

// Penalty on every prescribed direction, then the spring stiffness. The rows
// of equations prescribed to a non-zero value are kept first, for their
// reactions. A system that eliminates the prescribed equations gets no
// penalty, and the rows of all of them are kept.
void APPLY_SUPPORTS(const Model& M, GlobalSystem& K);

}  // namespace planefe
