// The reference linear solver: Gauss-Jordan elimination with full pivoting,
// operation by operation. The run solves with SOLVE_FAST, which gives its
// bits; this routine is what those bits are checked against.
#pragma once

namespace planefe {

// The solver's status IERR.
inline constexpr int IERR_SOLVED = 1;
inline constexpr int IERR_SINGULAR = 2;
// The iterative system's: the iterations did not reach the tolerance (or met
// a matrix that is not positive definite).
inline constexpr int IERR_NOT_CONVERGED = 3;

// Solves A x = B in place: A (NP per column, order N) becomes its inverse and
// the M columns of B (NP apart) the solutions. IERR is IERR_SOLVED or
// IERR_SINGULAR. IPIV holds 3 x N integers: pivot rows, pivot columns, use
// counters. A step whose pivot search finds no non-zero entry ends the
// routine at once with IERR_SINGULAR.
void SOLVE_GJ(int NP, double* A, int N, double* B, int M, int& IERR, int* IPIV);

}  // namespace planefe
