// The run's fast solution of A x = B: the same pivots, status, use counters
// and solution bits as SOLVE_GJ, without forming the inverse.
#pragma once

namespace planefe {

// What a solution took: threads used and multiply-subtract pairs performed
// by the vector kernels and the per-step updates (the scalar edges aside).
struct SolveCounts {
    int threads = 0;
    long long pairs = 0;
    double seconds_estimate = 0;  // the condition estimate (SOLVE_RUN), its norm pass included
    int estimate_passes = 0;      // its passes over the factor, each solving one vector or more
};

// A: N x N, column-major with leading dimension N; B: NB right-hand sides,
// N apart. On return B, IERR and IPIV (3 x N: pivot rows, pivot columns, use
// counters; entries of steps not reached stay as they were) are those that
// SOLVE_GJ(N, A, N, B, NB, IERR, IPIV) gives, to the bit (every right-hand
// side takes the operations it takes there, in their order, so that each
// column comes out as it would alone); A holds working values. `threads` 0 means as many as the process may run on
// (available_processors). PIVOT, when given (N entries), receives the pivot
// of each step done.
void SOLVE_FAST(double* A, int N, double* B, int NB, int& IERR, int* IPIV, int threads = 0,
                SolveCounts* counts = nullptr, double* PIVOT = nullptr);

}  // namespace planefe
