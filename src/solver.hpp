// The run's solution of its global system.
#pragma once

#include "solver/solve_fast.hpp"
#include "solver/solve_gj.hpp"
#include "store.hpp"

namespace planefe {

// The run's solution of KGLOB x = FGLOB: FGLOB becomes the displacements and
// IERR and IPIV are those that SOLVE_GJ gives, to the bit (SOLVE_FAST); KGLOB
// is left holding working values, not the inverse.
void SOLVE_RUN(Model& M, SolveCounts* counts = nullptr);

}  // namespace planefe
