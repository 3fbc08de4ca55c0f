// The supports: prescribed displacements by a penalty, and springs.
#pragma once

#include <vector>

#include "fem/system.hpp"
#include "model/cases.hpp"
#include "model/model.hpp"

namespace planefe {

// Penalty on every prescribed direction (the supports' pattern, which every
// load case shares), each case's prescribed value times the penalty into its
// right-hand side, then the spring stiffness. The rows of equations
// prescribed to a non-zero value in some case are kept first, for their
// reactions.
void APPLY_SUPPORTS(const Model& M, const std::vector<CaseLoads>& L, GlobalSystem& K);

}  // namespace planefe
