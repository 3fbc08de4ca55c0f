// The linear solver: Gauss-Jordan elimination with full pivoting.
#pragma once

namespace planefe {

// The status of a solution.
inline constexpr int IERR_SOLVED = 1;
inline constexpr int IERR_SINGULAR = 2;

// Solves A x = B in place: A (NP per column, order N) becomes its inverse and
// the M columns of B (NP apart) the solutions. IERR is 1 when solved, 2 when
// singular. IPIV holds 3 x N integers: pivot rows, pivot columns, use counters.
// A step whose pivot search finds no non-zero entry ends the routine at once
// with IERR = 2.
void SOLVE_GJ(int NP, double* A, int N, double* B, int M, int& IERR, int* IPIV);

}  // namespace planefe
