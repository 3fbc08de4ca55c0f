// Gauss-Jordan elimination with full pivoting, reorganised so that every
// value the run reads is produced by the very operations of SOLVE_GJ, in the
// same order, while the work is blocked, shared among threads and freed of
// the inverse.
//
// Why this gives the same bits. In SOLVE_GJ every entry of A and B evolves by
// its own sequence of operations: a row swap, a division by the pivot when
// its row is the pivot row, a = a - u*m (u the pivot row's entry, m the
// entry's own row in the pivot column) otherwise. The entries of columns
// already pivoted never flow into a column not yet pivoted nor into B, so
// they are not computed. What remains splits in two:
//  1. the unpivoted block (rows and columns without a pivot): an LU
//     elimination that decides the pivots. Its updates are deferred over a
//     block of steps and applied per entry in step order, which is the same
//     sequence of roundings.
//  2. the pivoted rows: each pivoted row i starts as its normalised pivot row
//     U(i,.) and then takes X(i,j) = X(i,j) - X(i,k)*U(k,j) for every later
//     step k in order; the rows are independent and need only the stored U.
// B is an extra column that is never pivoted: its unpivoted entries are
// updated eagerly at every step, its pivoted entries in part 2.
//
// Faults. Every operation done here is one SOLVE_GJ does with the same
// operands, so it traps where SOLVE_GJ traps (worker threads arm the same
// traps); the bound arithmetic, which SOLVE_GJ does not do, runs with traps
// masked. On finite entries (all that the run gives: assembly has trapped any
// overflow or invalid operation before) the pivots are not zero and every
// operand is finite up to the first fault, so that fault is an overflow,
// whichever operation meets it: its kind does not depend on the order of
// the work. Of the operations of SOLVE_GJ not done here, the zero products
// skipped cannot overflow, and the pivot's reciprocal 1/pivot is formed all
// the same (fast_step.cpp). The pivot column
// of the inverse is -(1/pivot)*m for the unpivoted rows, |m| <= |pivot| by
// the full pivoting, so it overflows only with the reciprocal. What is left
// is the rest of the inverse, the columns already pivoted: SOLVE_GJ also
// stops on a system whose inverse leaves the range of doubles while all the
// values above stay inside it (the inverse of a unit lower triangle of -1s,
// for one, holds 2^(N-2)), and this solver does not.
//
// The parts: the pivot search (fast_pivot.cpp), the elimination step
// (fast_step.cpp), the block updates of the unpivoted block (fast_blocks.cpp),
// part 2 (fast_rows.cpp), the vector kernels (fast_kernels.cpp); the storage
// and the rules for skipping zeros are in fast_elim.hpp.
#include "solver/solve_fast.hpp"

#include <algorithm>
#include <vector>

#include "solver/fast_elim.hpp"
#include "solver/solve_gj.hpp"
#include "platform/workers.hpp"

namespace planefe {
namespace fast {

// The exact diagonal and bounds of every column, and whether the input
// allows zero products to be skipped at all.
void Elim::start() {
    orig.resize(N);
    d.resize(N);
    c.assign(N, 0.0);
    first.assign(N, -1);
    UW = (N + CT + 7) / 8 * 8;  // rows start on a cache line
    U.resize(static_cast<std::size_t>(BMAX) * UW);
    MP.resize(static_cast<std::size_t>((N + rt - 1) / rt) * BMAX * rt);
    UP.resize(static_cast<std::size_t>((N + CT - 1) / CT) * BMAX * CT);
    ok.assign(BMAX, 0);
    for (int p = 0; p < N; ++p) orig[p] = p;
    n = n0 = N;
    std::vector<char> plain(N, 1);
    W.run(N, [&](int l) {
        const double* col = &at(0, l);
        c[l] = std::max(max_abs(col, 0, l), max_abs(col, l + 1, N));
        d[l] = col[l];
        plain[l] = all_plain(col, N);
    });
    zero_skip = std::all_of(plain.begin(), plain.end(), [](char g) { return g != 0; });
}

}  // namespace fast

void SOLVE_FAST(double* A, int N, double* B, int NB, int& IERR, int* IPIV, int threads, SolveCounts* counts,
                double* PIVOT) {
    for (int k = 0; k < N; ++k) IPIV[2 * N + k] = 0;
    IERR = IERR_SOLVED;
    if (N == 0) return;
    Workers W(threads);
    fast::Elim E(A, N, B, NB, IPIV, W);
    E.PIVOT = PIVOT;
    E.start();
    while (E.n > 0)
        if (!E.step()) {
            IERR = IERR_SINGULAR;
            break;
        }
    E.pivoted_rows();
    std::vector<double> x(static_cast<std::size_t>(N));
    for (int c = 0; c < NB; ++c) {
        double* b = E.rhs(c);
        std::copy(b, b + N, x.begin());
        for (int p = 0; p < N; ++p) b[E.orig[p]] = x[static_cast<std::size_t>(p)];
    }
    if (counts) {
        counts->threads = W.size();
        counts->pairs = E.pairs.load();
    }
}

}  // namespace planefe
