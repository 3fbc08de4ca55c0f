// The load vector.
#pragma once

#include "fem/results.hpp"
#include "model/cases.hpp"
#include "model/model.hpp"

namespace planefe {

// The right-hand side F (NEQ values, equation 1 first) of a load case from
// its nodal forces and inertial loads, which need the element volumes of
// assembly: a linear element's weight in equal shares at its nodes, a
// quadratic element's by its nodal volume shares VSHARE.
void LOAD_VECTOR(const Model& M, const CaseLoads& L, const Results& R, double* F);

}  // namespace planefe
