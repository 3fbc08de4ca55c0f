// Solving again with what SOLVE_FAST leaves in A, for the condition
// estimate of the solution: no second copy of the matrix is kept, and no
// more than two passes over A's lower triangle are made per solution.
#pragma once

#include "platform/workers.hpp"

namespace planefe {

// After SOLVE_FAST has done all N steps, position p = N-1-q stands for the
// column that step q pivoted on, and the strict lower triangle of A holds at
// (p, p'), p' < p, the pivot row of step q divided by its pivot, in the
// column of position p'. For a symmetric matrix whose pivots were all on its
// diagonal the multipliers are those rows times their pivots, so that the
// matrix is U' PIV U in positions: the k vectors z (position p's k values
// at z[p k] ..) become the solutions of U' PIV U z = z, all in one pass over
// A. Each entry is summed in a fixed order, whatever the thread count;
// subnormal numbers count as zero and no trap is taken (an estimate needs
// neither, and a mechanism's pivots may overflow it).
void fast_factor_solve(const double* A, int N, const double* pivot_by_position, double* z, int k, Workers& W);

}  // namespace planefe
