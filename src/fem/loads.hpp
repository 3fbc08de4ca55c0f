// The load vector.
#pragma once

#include "fem/results.hpp"
#include "fem/system.hpp"
#include "model/model.hpp"

namespace planefe {

// FGLOB from the nodal forces and the inertial loads, which need the element
// volumes of assembly.
void LOAD_VECTOR(const Model& M, const Results& R, GlobalSystem& K);

}  // namespace planefe
