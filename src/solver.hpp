// The linear solver: Gauss-Jordan elimination with full pivoting.
#pragma once

#include "solver_fast.hpp"
#include "model/model.hpp"

namespace planefe {

// Solves A x = B in place: A (NP per column, order N) becomes its inverse and
// the M columns of B (NP apart) the solutions. IERR is 1 when solved, 2 when
// singular. IPIV holds 3 x N integers: pivot rows, pivot columns, use counters.
// A step whose pivot search finds no non-zero entry ends the routine at once
// with IERR = 2.
void SOLVE_GJ(int NP, double* A, int N, double* B, int M, int& IERR, int* IPIV);

// The run's solution of KGLOB x = FGLOB: FGLOB becomes the displacements and
// IERR and IPIV are those that SOLVE_GJ gives, to the bit (SOLVE_FAST); KGLOB
// is left holding working values, not the inverse.
void SOLVE_RUN(Model& M, SolveCounts* counts = nullptr);

}  // namespace planefe
