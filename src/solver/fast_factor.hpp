// Solving again with what SOLVE_FAST leaves in A, for the condition
// estimate of the solution: no second copy of the matrix is kept, and each
// pass over A serves several vectors.
#pragma once

#include "platform/workers.hpp"

namespace planefe {

// After SOLVE_FAST has done all N steps, position p = N-1-q stands for the
// column that step q pivoted on, the strict lower triangle of A holds at
// (p, p'), p' < p, the pivot row U of step q divided by its pivot, in the
// column of position p', and the strict upper triangle at (p', p) the
// multiplier M(p, p') with which pivoted row p took the later step of
// position p' (the pivoted rows, fast_rows.cpp): U^-1 = I - M, which the
// elimination forms for the displacements. For a symmetric matrix whose
// pivots were all on its diagonal the multipliers below the pivots are the
// pivot rows times their pivots, so that the matrix is U' PIV U in
// positions and its inverse U^-1 PIV^-1 U^-T: the k vectors z (position p's
// k values at z[p k] ..) become the solutions of U' PIV U z = z, by two
// products with U^-1 that read the upper triangle twice and share out their
// rows or columns among the threads without waiting for each other. Each
// entry is summed in a fixed order, whatever the thread count; subnormal
// numbers count as zero and no trap is taken (an estimate needs neither,
// and a mechanism's pivots may overflow it).
void fast_factor_solve(const double* A, int N, const double* pivot_by_position, double* z, int k, Workers& W);

}  // namespace planefe
