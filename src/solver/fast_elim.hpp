// The fast solver's working state, shared by its parts: the pivot search
// (fast_pivot.cpp), the elimination step (fast_step.cpp), the block updates
// (fast_blocks.cpp), the pivoted rows (fast_rows.cpp) and the driver
// (solve_fast.cpp).
//
// Storage. The unpivoted block is kept in the leading n x n corner of A:
// each pivot is moved to position n-1 by a symmetric swap, so pivot number q
// (0-based) ends at position N-1-q, its pivot row U in row N-1-q left of the
// diagonal and its multipliers above the diagonal in column N-1-q. The
// original index of each position is kept for the tie rules and the result.
// Once the unpivoted block is done the multipliers are not needed: part 2
// keeps the X of pivoted row i in column i above the diagonal.
//
// Skipping zeros. In round-to-nearest, a - p with p = +0 or -0 returns a,
// except that (-0) - (-0) gives +0; and x - y is -0 only when x is -0 and y
// is +0. A product u*m with a zero factor and a finite other factor is a
// zero. So an update whose product has an exactly zero factor (the other
// finite) may be skipped as long as its target cannot be -0; the unpivoted
// block (fast_blocks.cpp) and the pivoted rows (fast_rows.cpp) each prove
// that where they skip. B is never skipped. A zero's sign matters (it is
// divided, it multiplies a B entry whose sign then shows), which is why
// these proofs are needed.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/no_init.hpp"
#include "solver/fast_kernels.hpp"
#include "platform/workers.hpp"

namespace planefe::fast {

// A pivot's position, row r and column s; r < 0 when there is none.
struct Position {
    int r = -1;
    int s = -1;
};

struct StepWork;
struct StepPart;
struct BlockWork;

struct Elim {
    int N;
    int rt = tile_rows();  // rows of the block update's register tiles
    double* A;
    double* B;  // NB right-hand sides, N apart
    int NB;
    int* IPIV;
    double* PIVOT = nullptr;  // the pivot of each step, when asked for
    Workers& W;
    std::atomic<long long> pairs{0};  // multiply-subtract pairs done

    int n = 0;        // unpivoted positions 0..n-1
    int n0 = 0;       // n when the current block began
    int pending = 0;  // steps of the current block, their multipliers in columns n0-1, n0-2, ...
    int q = 0;        // steps done
    bool zero_skip = false;  // the input holds no -0 and only finite values
    bool u_finite = true;    // every pivot row entry so far is finite

    std::vector<int> orig;     // original index of each position
    std::vector<double> d;     // exact diagonal of the unpivoted block
    std::vector<double> c;     // bound on the off-diagonal magnitudes of each unpivoted column
    std::vector<int> first;    // row of the largest off-diagonal magnitude of a scanned column
    int UW = 0;                // row length of U
    // The block's buffers are written (by the threads that use them) before
    // they are read, so they are not cleared.
    using Buffer = std::vector<double, NoInit<double>>;
    Buffer U;                  // pivot rows of the current block
    Buffer MP;                 // a block's multipliers, packed per tile of rows
    Buffer UP;                 // a block's pivot rows, packed per tile of columns
    std::vector<char> ok;      // a step of the block whose zero products may be skipped
    std::vector<double> work;  // columns being scanned (at most FMAX while a block is pending)

    // The largest diagonal magnitude D and its position p (the first in
    // original order among equals; -1 while D is 0).
    struct Largest {
        double D = 0.0;
        int p = -1;
    };
    void take_diagonal(Largest& L, int p, double v) const {
        if (v > L.D || (v == L.D && L.p >= 0 && orig[p] < orig[L.p])) {
            L.D = v;
            L.p = p;
        }
    }
    // The next search's diagonal and whether every bound is below it, found
    // by the step before; invalid once bounds change.
    struct {
        bool valid = false;
        Largest diagonal;
        bool bounds_below = false;
    } ahead;

    Elim(double* a, int n_, double* b, int nb, int* ipiv, Workers& w) : N(n_), A(a), B(b), NB(nb), IPIV(ipiv), W(w) {}

    double& at(int i, int j) { return A[static_cast<std::size_t>(j) * N + i]; }
    // Right-hand side c.
    double* rhs(int c) { return B + static_cast<std::size_t>(c) * N; }
    // Swaps entries i and j of every right-hand side.
    void swap_rhs(int i, int j) {
        for (int c = 0; c < NB; ++c) std::swap(rhs(c)[i], rhs(c)[j]);
    }
    // Entry j of pivoted row i in part 2.
    double& X(int i, int j) { return at(j, i); }
    // Pivot row r of the current block, and the column of its multipliers.
    double* U_row(int r) { return &U[static_cast<std::size_t>(r) * UW]; }
    int panel(int r) const { return n0 - 1 - r; }

    // solve_fast.cpp: the block's diagonal, exact bounds and buffers.
    void start();

    // fast_pivot.cpp
    Position choose_pivot();
    Largest largest_diagonal() const;
    std::vector<int> failing_bounds(double D) const;
    Position pivot_of_scan(const std::vector<int>& fail, const Largest& L);
    void scan_columns(const std::vector<int>& cols);

    // fast_step.cpp
    bool step();
    void eliminate(Position p);
    double current_entry(int t, int p);
    void swap_rows(int i, int j);
    void swap_positions_in_part(int i, int j, int e);
    void swap_columns(int i, int j, int t0, int t1);
    void step_part(const StepWork& w, int k, StepPart& P);
    void take_pivot_row(const StepWork& w, int k, int l0, int l1);
    bool normalise_pivot_row(const StepWork& w, int l0, int l1);
    bool form_multipliers(const StepWork& w, int l0, int l1);
    void update_rhs_and_diagonal(const StepWork& w, int l0, int l1);
    void raise_bounds(const StepWork& w, int l0, int l1, StepPart& P);
    void finish_step(int e, const std::vector<StepPart>& part);

    // fast_blocks.cpp
    void flush();
    void pack_multipliers(BlockWork& b, int t);
    void update_chunk(BlockWork& b, int ch);
    long long update_tile(const BlockWork& b, int t, int g);
    long long update_edge_tile(const BlockWork& b, int t, int g, Mask mask);
    void exact_bounds_again(const BlockWork& b, int g0, int g1);

    // fast_rows.cpp
    void pivoted_rows();
    void pivoted_group(int g0, int g1, bool full, int lo, const std::vector<double>& ub);
    void group_own_columns(int g0, int g1);
    void finish_group_rows(int g0, int g1, int cmin, int lo, const std::vector<double>& ub);
};

}  // namespace planefe::fast
