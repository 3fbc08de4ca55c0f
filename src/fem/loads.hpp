// The load vector.
#pragma once

#include "fem/results.hpp"
#include "fem/system.hpp"
#include "model/model.hpp"

namespace planefe {

// FGLOB from the nodal forces and the inertial loads, which need the element
// volumes of assembly: a linear element's weight in equal shares at its
// nodes, a quadratic element's by its nodal volume shares VSHARE.
void LOAD_VECTOR(const Model& M, const Results& R, GlobalSystem& K);

}  // namespace planefe
