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
// The pivot search. The literal search takes the first entry of largest
// magnitude in row-major order of the unpivoted block. The diagonal of that
// block is kept exact at every step; for each column a bound c >= the
// largest off-diagonal magnitude is kept: exact at the start, raised at each
// step by |u| times the pivot column's bound (which covers every multiplier
// m) with a margin that covers the roundings, and made exact
// again by a block update when it has come within half of the largest
// diagonal. When every bound is below the largest diagonal magnitude D, the
// search picks the first diagonal entry of magnitude D (smallest original
// index) without scanning. Otherwise the columns whose bound fails are
// brought up to date and scanned exactly (after a block update first, when
// more than FMAX of them fail); the pivot is then the first entry, in
// row-major order of original indices, of the largest magnitude among the
// diagonal and those columns (the other columns hold no off-diagonal entry
// that large). This exact scan is what happens for indefinite or
// unsymmetric blocks, for an off-diagonal entry as large as the diagonal
// (ties included), when every diagonal is zero and when bounds have grown
// past D. Off-diagonal pivots swap rows as SOLVE_GJ does, the deferred
// multipliers with them.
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
// the same (at the step, before the pivot row is divided). The pivot column
// of the inverse is -(1/pivot)*m for the unpivoted rows, |m| <= |pivot| by
// the full pivoting, so it overflows only with the reciprocal. What is left
// is the rest of the inverse, the columns already pivoted: SOLVE_GJ also
// stops on a system whose inverse leaves the range of doubles while all the
// values above stay inside it (the inverse of a unit lower triangle of -1s,
// for one, holds 2^(N-2)), and this solver does not.
//
// Skipping zeros. In round-to-nearest, a - p with p = +0 or -0 returns a,
// except that (-0) - (-0) gives +0; and x - y is -0 only when x is -0 and y
// is +0. A product u*m with a zero factor and a finite other factor is a
// zero. So an update whose product has an exactly zero factor (the other
// finite) may be skipped as long as its target cannot be -0:
//  - the unpivoted block starts without -0 (checked with finiteness; no
//    skips at all otherwise) and a - p can only give -0 from a -0, so it
//    never holds one: skips there are exact whenever the step's pivot row
//    and column are finite;
//  - in part 2 an X entry starts as its U entry, which can be -0 (a
//    division by a negative pivot, or one that underflows, makes one); it is
//    -0 later only if it was so all along. Skips over a tile's columns begin
//    only when none of their entries is -0 at that point (then they never
//    are again), while every U entry and the tile's final X values are
//    finite (checked per tile).
// B is never skipped. A zero's sign matters (it is divided, it multiplies a
// B entry whose sign then shows), which is why these proofs are needed.
//
// Storage. The unpivoted block is kept in the leading n x n corner of A:
// each pivot is moved to position n-1 by a symmetric swap, so pivot number q
// (0-based) ends at position N-1-q, its pivot row U in row N-1-q left of the
// diagonal and its multipliers above the diagonal in column N-1-q. The
// original index of each position is kept for the tie rules and the result.
// Once the unpivoted block is done the multipliers are not needed: part 2
// keeps the X of pivoted row i in column i above the diagonal.
#include "solver_fast.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fpe.hpp"
#include "no_init.hpp"
#include "workers.hpp"

namespace planefe {
namespace {

// A typedef (not an alias declaration) so that every compiler honours the lowered alignment.
typedef double v4 __attribute__((vector_size(32), aligned(8)));

using Mask = unsigned __int128;
constexpr int BMAX = 128;  // steps per deferred block (bits of a Mask)

inline int lowest(Mask m) {
    auto lo = static_cast<std::uint64_t>(m);
    return lo ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(m >> 64));
}
inline int count(Mask m) {
    return __builtin_popcountll(static_cast<std::uint64_t>(m)) + __builtin_popcountll(static_cast<std::uint64_t>(m >> 64));
}
constexpr int RT = 8;     // rows of a register tile
constexpr int CT = 6;     // columns of a register tile
constexpr int CHUNK = 8;  // register tiles of columns per task of a block update
constexpr int FMAX = 16;  // failing bounds resolved column by column before a block update

// Margin of a bound: each rounded operation errs by at most 2^-53 relative
// (five of them per bound step are covered by the factor), plus an absolute
// term for results in the subnormal range.
constexpr double INFLATE = 1.0 + 0x1p-50;
constexpr double TINY = 0x1p-1070;

// Four doubles at p, read and written as one vector.
#define V4(p) (*reinterpret_cast<v4*>(p))
#define CV4(p) (*reinterpret_cast<const v4*>(p))

// y(i) = y(i) - x_r(i)*s_r for lo <= i < hi and the terms r in order, each
// y(i) kept in a register while the terms pass.
struct Term {
    const double* x;
    double s;
};
__attribute__((target_clones("avx2", "default"))) void sub_terms(double* y, int lo, int hi, const Term* t, int count) {
    int i = lo;
    for (; i + 16 <= hi; i += 16) {
        v4 a0 = CV4(y + i), a1 = CV4(y + i + 4), a2 = CV4(y + i + 8), a3 = CV4(y + i + 12);
        for (int r = 0; r < count; ++r) {
            const double* x = t[r].x + i;
            double sr = t[r].s;
            v4 s = {sr, sr, sr, sr};
            a0 = a0 - CV4(x) * s;
            a1 = a1 - CV4(x + 4) * s;
            a2 = a2 - CV4(x + 8) * s;
            a3 = a3 - CV4(x + 12) * s;
        }
        V4(y + i) = a0;
        V4(y + i + 4) = a1;
        V4(y + i + 8) = a2;
        V4(y + i + 12) = a3;
    }
    for (; i < hi; ++i) {
        double v = y[i];
        for (int r = 0; r < count; ++r) v = v - t[r].x[i] * t[r].s;
        y[i] = v;
    }
}

typedef long long v4i __attribute__((vector_size(32), aligned(8)));

// The largest |x(i)| for lo <= i < hi, NaN aside (0 when there is none),
// compared as the scalar loop best = max(best, |x(i)|) compares.
__attribute__((target_clones("avx2", "default"))) double max_abs(const double* x, int lo, int hi) {
    const long long A = 0x7FFFFFFFFFFFFFFF;
    const v4i abs = {A, A, A, A};
    v4 b0 = {0.0, 0.0, 0.0, 0.0}, b1 = b0;
    int i = lo;
    for (; i + 8 <= hi; i += 8) {
        v4 a0 = reinterpret_cast<v4>(reinterpret_cast<v4i>(CV4(x + i)) & abs);
        v4 a1 = reinterpret_cast<v4>(reinterpret_cast<v4i>(CV4(x + i + 4)) & abs);
        b0 = b0 < a0 ? a0 : b0;
        b1 = b1 < a1 ? a1 : b1;
    }
    double best = 0.0;
    for (int k = 0; k < 4; ++k) best = std::max(std::max(best, b0[k]), b1[k]);
    for (; i < hi; ++i) best = std::max(best, std::fabs(x[i]));
    return best;
}

// True when no x(i), i < n, is infinite, NaN or -0.
__attribute__((target_clones("avx2", "default"))) bool all_plain(const double* x, int n) {
    const long long E = 0x7FF0000000000000, Z = static_cast<long long>(0x8000000000000000ULL);
    const v4i exp = {E, E, E, E}, negzero = {Z, Z, Z, Z};
    v4i bad = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        v4i b = reinterpret_cast<v4i>(CV4(x + i));
        bad |= ((b & exp) == exp) | (b == negzero);
    }
    bool good = !(bad[0] | bad[1] | bad[2] | bad[3]);
    for (; i < n; ++i)
        if (!std::isfinite(x[i]) || (x[i] == 0.0 && std::signbit(x[i]))) good = false;
    return good;
}

// The 8 x 6 tile at C (leading dimension ldc) takes the steps of `mask` in
// order: C(i,j) = C(i,j) - U(r,j)*M(r,i), M and U packed 8 and 6 per step.
// `all` says that the mask holds every step 0..all-1.
__attribute__((target_clones("avx2", "default"))) void tile_update(double* C, int ldc, const double* M,
                                                                   const double* U, Mask mask, int all,
                                                                   const double* next) {
    // The lines of a tile to come are fetched while this one computes.
    if (next)
        for (int j = 0; j < CT; ++j) __builtin_prefetch(next + static_cast<std::size_t>(j) * ldc, 1);
    v4 c0[CT], c1[CT];
    for (int j = 0; j < CT; ++j) {
        c0[j] = CV4(C + static_cast<std::size_t>(j) * ldc);
        c1[j] = CV4(C + static_cast<std::size_t>(j) * ldc + 4);
    }
    auto step = [&](int r) {
        v4 m0 = CV4(M + r * RT), m1 = CV4(M + r * RT + 4);
        const double* u = U + r * CT;
        for (int j = 0; j < CT; ++j) {
            double uj = u[j];
            v4 s = {uj, uj, uj, uj};
            c0[j] = c0[j] - s * m0;
            c1[j] = c1[j] - s * m1;
        }
    };
    if (all) {
        for (int r = 0; r < all; ++r) step(r);
    } else {
        // The steps in ascending order, each half of the mask on its own.
        for (auto m = static_cast<std::uint64_t>(mask); m; m &= m - 1) step(__builtin_ctzll(m));
        for (auto m = static_cast<std::uint64_t>(mask >> 64); m; m &= m - 1) step(64 + __builtin_ctzll(m));
    }
    for (int j = 0; j < CT; ++j) {
        V4(C + static_cast<std::size_t>(j) * ldc) = c0[j];
        V4(C + static_cast<std::size_t>(j) * ldc + 4) = c1[j];
    }
}

// Part 2 on a register tile of XR pivoted rows i0.. and the XC columns
// c0..c0+XC-1: X(i0+a, c0+j) = X(i0+a, c0+j) - X(i0+a, k)*U(k, c0+j) for the
// steps k = kt down to kb, X(i,.) being xr[a][.], its multipliers X(i0+a, k)
// also packed at xp[(k - kp)*XR + a] (one cache line per step) and U(k, c0+j)
// packed at P[(k - kp)*XC + j], kt below every row of the tile. `ks`, when given,
// lists instead the nks steps to take, ascending (they are taken from the
// last): those whose packed U row and whose six multipliers are both not all
// zero (a list, not a bit mask, keeps the loop free of data-dependent
// branches).
constexpr int XR = 6;   // rows of a part-2 register tile
constexpr int XC = 8;   // columns of a part-2 register tile
__attribute__((target_clones("avx2", "default"))) long x_kernel(double* const* xr, int c0, const double* xp, const double* P, int kp,
                                                                int kt, int kb, const int* ks, int nks) {
    v4 c[XR][2];
    for (int a = 0; a < XR; ++a) {
        c[a][0] = CV4(xr[a] + c0);
        c[a][1] = CV4(xr[a] + c0 + 4);
    }
    long steps = 0;
    auto step = [&](int k) {
        v4 u0 = CV4(P + static_cast<std::size_t>(k - kp) * XC), u1 = CV4(P + static_cast<std::size_t>(k - kp) * XC + 4);
        const double* xk = xp + static_cast<std::size_t>(k - kp) * XR;
        for (int a = 0; a < XR; ++a) {
            double x = xk[a];
            v4 s = {x, x, x, x};
            c[a][0] = c[a][0] - s * u0;
            c[a][1] = c[a][1] - s * u1;
        }
        steps += XR;
    };
    if (!ks) {
        for (int k = kt; k >= kb; --k) step(k);
    } else {
        for (int q = nks - 1; q >= 0; --q) step(ks[q]);
    }
    for (int a = 0; a < XR; ++a) {
        V4(xr[a] + c0) = c[a][0];
        V4(xr[a] + c0 + 4) = c[a][1];
    }
    return steps * XC;
}

// P(k - k0, j) = C(k, j) for k0 <= k < k1 and j < XC, C the columns at col
// (leading dimension ld), k1 - k0 a multiple of 4: blocks of 4 x 4 are
// transposed in registers. Bit r of `bits` (zeroed by the caller) is set when
// packed row r is not all zero (NaN counting as not zero).
__attribute__((target_clones("avx2", "default"))) void pack_rows(double* P, const double* col, std::size_t ld, int k0,
                                                                 int k1, std::uint64_t* bits) {
    const v4 zero = {0.0, 0.0, 0.0, 0.0};
    for (int k = k0; k < k1; k += 4) {
        v4i ne[4] = {};
        for (int h = 0; h < XC; h += 4) {
            const double* c = col + h * ld + k;
            v4 a0 = CV4(c), a1 = CV4(c + ld), a2 = CV4(c + 2 * ld), a3 = CV4(c + 3 * ld);
            v4 t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6), t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
            v4 t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6), t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
            v4 r[4] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5), __builtin_shufflevector(t1, t3, 0, 1, 4, 5),
                       __builtin_shufflevector(t0, t2, 2, 3, 6, 7), __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
            double* p = P + static_cast<std::size_t>(k - k0) * XC + h;
            for (int i = 0; i < 4; ++i) {
                V4(p + i * XC) = r[i];
                ne[i] |= r[i] != zero;
            }
        }
        for (int i = 0; i < 4; ++i)
            if (ne[i][0] | ne[i][1] | ne[i][2] | ne[i][3]) {
                int row = k - k0 + i;
                bits[row / 64] |= std::uint64_t{1} << (row % 64);
            }
    }
}

// Bit r of `bits` (zeroed by the caller) is set when packed row r of P, of
// XC values, is not all zero (NaN counting as not zero).
__attribute__((target_clones("avx2", "default"))) void nonzero_rows(const double* P, int rows, std::uint64_t* bits) {
    const v4 zero = {0.0, 0.0, 0.0, 0.0};
    for (int r = 0; r < rows; ++r) {
        auto ne = (CV4(P + static_cast<std::size_t>(r) * XC) != zero) | (CV4(P + static_cast<std::size_t>(r) * XC + 4) != zero);
        if (ne[0] | ne[1] | ne[2] | ne[3]) bits[r / 64] |= std::uint64_t{1} << (r % 64);
    }
}

struct Elim {
    int N;
    double* A;
    double* B;
    int* IPIV;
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

    Elim(double* a, int n_, double* b, int* ipiv, Workers& w) : N(n_), A(a), B(b), IPIV(ipiv), W(w) {}

    double& at(int i, int j) { return A[static_cast<std::size_t>(j) * N + i]; }
    int panel(int r) const { return n0 - 1 - r; }

    double current_entry(int t, int p) {
        double v = at(t, p);
        for (int r = 0; r < pending; ++r) {
            double u = U[static_cast<std::size_t>(r) * UW + p];
            double m = at(t, panel(r));
            if ((u == 0.0 || m == 0.0) && ok[r]) continue;
            v = v - u * m;
        }
        return v;
    }

    // Exact largest off-diagonal magnitude of each column p of `cols` and
    // its first row (smallest original index among equal magnitudes), all in
    // one run.
    void scan_columns(const std::vector<int>& cols) {
        int parts = std::max(1, std::min(W.size(), n / 512));
        int nc = static_cast<int>(cols.size());
        struct Best {
            double v = 0.0;
            int row = -1;
        };
        std::vector<Best> part(static_cast<std::size_t>(nc) * parts);
        auto take = [&](Best& b, double v, int j) {
            if (v > b.v || (v == b.v && b.row >= 0 && j >= 0 && orig[j] < orig[b.row])) {
                b.v = v;
                b.row = j;
            }
        };
        // The block's steps bring a copy of each column up to date.
        if (pending > 0 && work.size() < static_cast<std::size_t>(nc) * N) work.resize(static_cast<std::size_t>(nc) * N);
        W.run(nc * parts, [&](int task) {
            int i = task / parts, k = task % parts, p = cols[static_cast<std::size_t>(i)];
            int t0 = static_cast<int>(static_cast<long long>(n) * k / parts);
            int t1 = static_cast<int>(static_cast<long long>(n) * (k + 1) / parts);
            const double* col = &at(0, p);
            if (pending > 0) {
                double* out = &work[static_cast<std::size_t>(i) * N];
                std::memcpy(out + t0, col + t0, sizeof(double) * static_cast<std::size_t>(t1 - t0));
                std::vector<Term> terms;
                for (int r = 0; r < pending; ++r) {
                    double u = U[static_cast<std::size_t>(r) * UW + p];
                    if (u == 0.0 && ok[r]) continue;
                    terms.push_back({&at(0, panel(r)), u});
                }
                sub_terms(out, t0, t1, terms.data(), static_cast<int>(terms.size()));
                pairs += static_cast<long long>(terms.size()) * (t1 - t0);
                col = out;
            }
            Best& b = part[static_cast<std::size_t>(task)];
            for (int j = t0; j < t1; ++j)
                if (j != p) take(b, std::fabs(col[j]), j);
        });
        for (int i = 0; i < nc; ++i) {
            Best all;
            for (int k = 0; k < parts; ++k) {
                const Best& b = part[static_cast<std::size_t>(i) * parts + k];
                take(all, b.v, b.row);
            }
            int p = cols[static_cast<std::size_t>(i)];
            c[p] = all.v;
            first[p] = all.row;
        }
    }

    void swap_rows(int i, int j) {
        int parts = std::max(1, std::min(W.size(), n0 / 256));
        W.run(parts, [&](int k) {
            int l1 = static_cast<int>(static_cast<long long>(n0) * (k + 1) / parts);
            for (int l = static_cast<int>(static_cast<long long>(n0) * k / parts); l < l1; ++l)
                std::swap(at(i, l), at(j, l));
        });
        std::swap(B[i], B[j]);
    }

    // Symmetric swap of positions i and j (both unpivoted), except the
    // entries of columns i and j outside rows i and j, which the step's run
    // swaps, and the row entries left of column e = n-1, which it moves
    // while it reads the pivot row.
    void swap_positions_in_part(int i, int j, int e) {
        for (int t : {i, j}) std::swap(at(t, i), at(t, j));
        for (int l = e; l < n0; ++l) std::swap(at(i, l), at(j, l));
        std::swap(B[i], B[j]);
        for (int r = 0; r < pending; ++r)
            std::swap(U[static_cast<std::size_t>(r) * UW + i], U[static_cast<std::size_t>(r) * UW + j]);
        std::swap(d[i], d[j]);
        std::swap(c[i], c[j]);
        std::swap(orig[i], orig[j]);
    }

    void flush();
    bool step();
    void start();
    void pivoted_rows();
};

void Elim::start() {
    orig.resize(N);
    d.resize(N);
    c.assign(N, 0.0);
    first.assign(N, -1);
    UW = (N + CT + 7) / 8 * 8;  // rows start on a cache line
    U.resize(static_cast<std::size_t>(BMAX) * UW);
    MP.resize(static_cast<std::size_t>((N + RT - 1) / RT) * BMAX * RT);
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

void Elim::flush() {
    int k = pending;
    if (k == 0) return;
    ahead.valid = false;  // bounds change

    int nt = (n + RT - 1) / RT, ng = (n + CT - 1) / CT;
    Mask forced = 0;
    for (int r = 0; r < k; ++r)
        if (!ok[r]) forced |= Mask{1} << r;
    double* M = MP.data();
    std::vector<Mask> rmask(nt), cmask(ng);
    W.run(nt, [&](int t) {
        Mask mask = forced;
        double* mp = &M[static_cast<std::size_t>(t) * k * RT];
        for (int r = 0; r < k; ++r) {
            const double* col = &at(0, panel(r));
            for (int i = 0; i < RT; ++i) {
                int row = t * RT + i;
                double v = row < n ? col[row] : 0.0;
                mp[r * RT + i] = v;
                if (v != 0.0) mask |= Mask{1} << r;
            }
        }
        rmask[t] = mask;
    });
    double near = 0.0;
    for (int p = 0; p < n; ++p) near = std::max(near, std::fabs(d[p]));
    near = near / 2;
    int chunks = (ng + CHUNK - 1) / CHUNK;
    W.run(chunks, [&](int ch) {
        int g0 = ch * CHUNK, g1 = std::min(ng, g0 + CHUNK);
        long long done = 0;
        for (int g = g0; g < g1; ++g) {
            Mask mask = forced;
            double* up = &UP[static_cast<std::size_t>(g) * k * CT];
            for (int r = 0; r < k; ++r)
                for (int j = 0; j < CT; ++j) {
                    int l = g * CT + j;
                    double v = l < n ? U[static_cast<std::size_t>(r) * UW + l] : 0.0;
                    up[r * CT + j] = v;
                    if (v != 0.0) mask |= Mask{1} << r;
                }
            cmask[g] = mask;
        }
        for (int t = 0; t < nt; ++t) {
            const double* mp = &M[static_cast<std::size_t>(t) * k * RT];
            for (int g = g0; g < g1; ++g) {
                Mask mask = rmask[t] & cmask[g];
                if (!mask) continue;
                int steps = count(mask);
                int i0 = t * RT, j0 = g * CT;
                if (i0 + RT <= n && j0 + CT <= n) {
                    // A mask with few gaps is taken whole, which the plain loop does
                    // faster: a step left out has a zero factor (the other finite)
                    // and leaves every target as it is, none being -0.
                    bool whole = steps * 3 >= k * 2;
                    done += static_cast<long long>(whole ? k : steps) * RT * CT;
                    tile_update(&at(i0, j0), N, mp, &UP[static_cast<std::size_t>(g) * k * CT], mask, whole ? k : 0,
                                i0 + 2 * RT <= n ? &at(i0 + RT, j0) : nullptr);
                    continue;
                }
                done += static_cast<long long>(steps) * RT * CT;
                for (int j = j0; j < std::min(n, j0 + CT); ++j)
                    for (int i = i0; i < std::min(n, i0 + RT); ++i) {
                        double v = at(i, j);
                        for (Mask m = mask; m; m &= m - 1) {
                            int r = lowest(m);
                            v = v - U[static_cast<std::size_t>(r) * UW + j] * mp[r * RT + (i - i0)];
                        }
                        at(i, j) = v;
                    }
            }
        }
        // Exact bounds again for the columns that changed and whose bound
        // has come near the diagonal; the others stay valid as they are.
        for (int g = g0; g < g1; ++g) {
            if (!cmask[g]) continue;
            for (int l = g * CT; l < std::min(n, g * CT + CT); ++l) {
                if (c[l] < near) continue;
                const double* col = &at(0, l);
                c[l] = std::max(max_abs(col, 0, l), max_abs(col, l + 1, n));
            }
        }
        pairs += done;
    });
    pending = 0;
    n0 = n;
}

// One elimination step; false when the search finds no pivot.
bool Elim::step() {
    int pr = -1, ps = -1;
    for (;;) {
        Largest L;
        if (ahead.valid) {
            L = ahead.diagonal;
            ahead.valid = false;
            if (ahead.bounds_below) {
                pr = ps = L.p;
                break;
            }
        } else {
            for (int p = 0; p < n; ++p) take_diagonal(L, p, std::fabs(d[p]));
        }
        double D = L.D;
        int ks = L.p;
            std::vector<int> fail;
        for (int p = 0; p < n; ++p)
            if (!(c[p] < D)) fail.push_back(p);
        if (fail.empty()) {
            pr = ps = ks;
            break;
        }
        if (static_cast<int>(fail.size()) > FMAX && pending > 0) {
            flush();
            continue;
        }
        double G = D;
        bool off = false;
        scan_columns(fail);
        for (int p : fail) {
            if (!(c[p] < D)) off = true;
            if (c[p] > G) G = c[p];
        }
        if (!off) {
            pr = ps = ks;
            break;
        }
        if (G == 0.0) return false;
        // The first entry of magnitude G in row-major order of original indices.
        int br = -1, bc = -1;
        auto better = [&](int i, int j) {
            return br < 0 || orig[i] < orig[br] || (orig[i] == orig[br] && orig[j] < orig[bc]);
        };
        for (int p : fail)
            if (first[p] >= 0 && c[p] == G && better(first[p], p)) br = first[p], bc = p;
        for (int p = 0; p < n; ++p)
            if (std::fabs(d[p]) == G && better(p, p)) br = p, bc = p;
        pr = br;
        ps = bc;
        break;
    }

    int r_orig = orig[pr], s_orig = orig[ps];
    IPIV[2 * N + s_orig] += 1;
    IPIV[q] = r_orig + 1;
    IPIV[N + q] = s_orig + 1;
    if (pr != ps) {
        // Rows r and s trade places; the block's deferred multipliers go with them.
        swap_rows(pr, ps);
        d[pr] = current_entry(pr, pr);
        d[ps] = current_entry(ps, ps);
    }
    int e = n - 1;
    int mover = -1;  // the row that takes row e's entries left of column e; columns mover and e trade places
    if (ps != e) {
        swap_positions_in_part(ps, e, e);
        mover = ps;
    }
    double pivot = d[e];
    // SOLVE_GJ puts 1.0 in the pivot's place before it divides the pivot row,
    // so it forms 1/pivot, an entry of the inverse. The inverse is not kept,
    // but that division overflows for a pivot below 2^-1024 in magnitude,
    // which must end the run here as it does there: it is done, with the
    // traps as they are, and its result dropped.
    double reciprocal = 1.0 / pivot;
    __asm__ volatile("" : : "x"(reciprocal));
    B[e] = B[e] / pivot;

    // The steps of the block that touch the pivot row, and those that touch the pivot column.
    std::vector<Term> by_row, by_col;
    for (int r = 0; r < pending; ++r) {
        double mr = at(e, panel(r)), ur = U[static_cast<std::size_t>(r) * UW + e];
        if (mr != 0.0 || !ok[r]) by_row.push_back({&U[static_cast<std::size_t>(r) * UW], mr});
        if (ur != 0.0 || !ok[r]) by_col.push_back({&at(0, panel(r)), ur});
    }
    pairs += static_cast<long long>(by_row.size() + by_col.size()) * e;
    double* u = &U[static_cast<std::size_t>(pending) * UW];
    double* m = &at(0, e);
    int parts = std::max(1, std::min(W.size(), e / 128));
    auto lo_of = [&](int k) { return static_cast<int>(static_cast<long long>(e) * k / parts); };
    // The multipliers are the pivot column's entries off the diagonal, so its
    // bound covers them (after a row swap, the old diagonal among them is at
    // most the pivot, which that column's exact bound then equals): each part
    // raises the bounds of its own columns without waiting for the others.
    const double mbound = c[e];
    // Each part of the run, for its range of rows of the block, swaps columns
    // mover and e (and its share of the rows below e), forms the pivot row,
    // normalised (kept in U for the block and in row e for the pivoted rows),
    // and the pivot column as it stands, the multipliers, updates B and the
    // diagonal, raises the bounds of its columns and finds its largest
    // diagonal and bound for the next search. Each part stays on one thread
    // from step to step where it can: the rows just below row e, read by the
    // next steps, share its cache lines.
    // Each on its own cache line, written once.
    struct alignas(64) Part {
        bool u_fin = true, m_fin = true, nan = false;
        double cmax = 0.0;
        Largest L;
    };
    std::vector<Part> part(static_cast<std::size_t>(parts));
    W.run_affine(parts, parts, [&](int k) {
        Part& P = part[static_cast<std::size_t>(k)];
        int l0 = lo_of(k), l1 = lo_of(k + 1);
        if (mover >= 0) {
            // Row mover's entries, one per cache line, are fetched while the columns are swapped.
            for (int l = l0; l < l1; ++l) __builtin_prefetch(&at(mover, l), 1);
            auto swap_columns = [&](int t0, int t1) {
                for (int t = t0; t < t1; ++t)
                    if (t != mover) std::swap(at(t, mover), at(t, e));
            };
            swap_columns(l0, l1);
            long long below = N - e - 1;
            swap_columns(e + 1 + static_cast<int>(below * k / parts), e + 1 + static_cast<int>(below * (k + 1) / parts));
            for (int l = l0; l < l1; ++l) {
                u[l] = at(mover, l);
                at(mover, l) = at(e, l);
            }
        } else {
            for (int l = l0; l < l1; ++l) u[l] = at(e, l);
        }
        sub_terms(u, l0, l1, by_row.data(), static_cast<int>(by_row.size()));
        bool u_fin = true, m_fin = true;
        for (int l = l0; l < l1; ++l) {
            u[l] = u[l] / pivot;
            at(e, l) = u[l];
            if (!std::isfinite(u[l])) u_fin = false;
        }
        sub_terms(m, l0, l1, by_col.data(), static_cast<int>(by_col.size()));
        for (int t = l0; t < l1; ++t)
            if (!std::isfinite(m[t])) m_fin = false;
        P.u_fin = u_fin;
        P.m_fin = m_fin;
        for (int t = l0; t < l1; ++t) B[t] = B[t] - B[e] * m[t];
        for (int t = l0; t < l1; ++t) d[t] = d[t] - u[t] * m[t];
        // Bound arithmetic is not part of the elimination: it must not trap.
        QuietFloat quiet;
        Largest L;
        bool nan = false;
        double cmax = 0.0;
        for (int t = l0; t < l1; ++t) {
            double g = std::fabs(u[t]) * mbound;
            if (std::isnan(g)) g = INFINITY;
            c[t] = (c[t] + g) * INFLATE + TINY;
            take_diagonal(L, t, std::fabs(d[t]));
            if (std::isnan(c[t])) nan = true;
            cmax = std::max(cmax, c[t]);
        }
        P.L = L;
        P.nan = nan;
        P.cmax = cmax;
    });
    bool u_fin = true, m_fin = true, nan = false;
    double cmax = 0.0;
    ahead.diagonal = Largest{};
    for (const Part& P : part) {
        u_fin = u_fin && P.u_fin;
        m_fin = m_fin && P.m_fin;
        nan = nan || P.nan;
        cmax = std::max(cmax, P.cmax);
        if (P.L.p >= 0) take_diagonal(ahead.diagonal, P.L.p, P.L.D);
    }
    if (!u_fin) u_finite = false;
    ok[pending] = zero_skip && u_fin && m_fin;
    ahead.bounds_below = !nan && cmax < ahead.diagonal.D;
    ahead.valid = true;
    ++pending;
    ++q;
    n = e;
    if (pending == BMAX || n == 0) flush();
    return true;
}

// Part 2, right-looking over blocks of steps. The pivoted rows are taken
// in groups of XG rows (XR-row tiles); X(i,j) of row i lives in the upper
// triangle, at(j,i), free once part 1 is done, and starts as U(i,j). Per
// group: its own steps (k inside the group) first, per row left-looking on
// the columns inside the group and by the kernel on the columns left of it;
// then blocks of KC steps from the group downwards: each block first makes
// its own columns final (kernel for the steps of the block right of a column
// tile, then the tile's own triangle), then applies all its steps to every
// column tile left of it. Every entry thus takes its steps k = i-1 down to
// j+1 one by one in that order, each as x = x - X(i,k)*U(k,j) with X(i,k)
// final, as SOLVE_GJ does; the blocking only lets the XG rows of a group
// share each packed panel of U read from memory, and keeps the block's X in
// cache while its steps sweep the columns. Column tiles are aligned to the
// groups; the few columns left of the last full tile are done at the end
// per entry from their U value.
void Elim::pivoted_rows() {
    // The elimination's block memory is not needed any more.
    Buffer().swap(U);
    Buffer().swap(MP);
    Buffer().swap(UP);
    int lo = n;
    if (lo == N) return;
    std::vector<double> ub(B + lo, B + N);  // normalised B of each pivot row, indexed from lo
    constexpr int XG = 32 * XR;  // rows of a group (a multiple of XC)
    constexpr int KC = 512;      // steps of a block (a multiple of XC)
    static_assert(XG % (2 * XC) == 0 && (XG / 2) % XR == 0 && KC % XC == 0 && XG <= KC,
                  "the group's own steps are packed like a block");
    const bool skip = u_finite;
    // Groups of XG rows from the top; in the lower half, where they take less
    // and less time, of XG/2 rows, so that the last ones to run are short and
    // the threads finish together. Group g has rows [top[g+1], top[g]) (from
    // lo for the last one) and is full if it has its nominal size.
    std::vector<int> top{N}, size;
    while (top.back() > lo) {
        size.push_back(2 * (N - top.back()) < N - lo ? XG : XG / 2);
        top.push_back(top.back() - size.back());
    }
    int groups = static_cast<int>(size.size());
    W.run(groups, [&](int g) {
        int g1 = top[static_cast<std::size_t>(g)], g0 = std::max(lo, g1 - size[static_cast<std::size_t>(g)]);
        auto X = [&](int i, int j) -> double& { return at(j, i); };
        // X starts as U, the row's normalised pivot row.
        for (int j = lo; j < g1 - 1; ++j)
            for (int i = std::max(g0, j + 1); i < g1; ++i) X(i, j) = at(i, j);
        // The group's own steps on its own columns, per entry.
        for (int i = g0; i < g1; ++i)
            for (int j = i - 1; j >= g0; --j) {
                double v = X(i, j);
                for (int k = i - 1; k > j; --k) v = v - X(i, k) * at(k, j);
                X(i, j) = v;
            }
        long long done = 0;
        int cmin = g0 - (g0 - lo) / XC * XC;  // left end of the full column tiles
        if (g1 - g0 == size[static_cast<std::size_t>(g)] && cmin < g0) {
            int tiles = (g1 - g0) / XR;
            double* xr[XG / XR][XR];
            bool fin[XG / XR];  // every final X of the tile so far is finite
            for (int t = 0; t < tiles; ++t) {
                fin[t] = true;
                for (int a = 0; a < XR; ++a) {
                    int i = g0 + t * XR + a;
                    xr[t][a] = &at(0, i);
                    for (int j = g0; j < i; ++j)
                        if (!std::isfinite(X(i, j))) fin[t] = false;
                }
            }
            alignas(64) double P[KC * XC];  // its rows of XC doubles one cache line each
            // The tiles' multipliers of the current block, packed per step.
            thread_local std::vector<double> XP;
            XP.resize(static_cast<std::size_t>(tiles) * KC * XR);
            auto xpt = [&](int t) { return &XP[static_cast<std::size_t>(t) * KC * XR]; };
            // Bit k - kp: the step's packed U row (unz), or the tile's packed
            // multipliers (xnz[t]), are not all zero.
            using Bits = std::uint64_t[KC / 64];
            Bits unz;
            thread_local std::vector<std::uint64_t> xnz;
            xnz.assign(static_cast<std::size_t>(tiles) * (KC / 64), 0);
            auto xbits = [&](int t) { return &xnz[static_cast<std::size_t>(t) * (KC / 64)]; };
            auto xpack = [&](int t, int j0, int j1, int kp) {
                double* xp = &XP[static_cast<std::size_t>(t) * KC * XR];
                std::uint64_t* bits = xbits(t);
                for (int j = j0; j < j1; ++j) {
                    bool any = false;
                    for (int a = 0; a < XR; ++a) {
                        double v = xr[t][a][j];
                        xp[(j - kp) * XR + a] = v;
                        any = any || v != 0.0;
                    }
                    if (any) bits[(j - kp) / 64] |= std::uint64_t{1} << ((j - kp) % 64);
                }
            };
            // Packs U(k, c0..c0+XC-1) for k in [k0, k1) (the entries right of
            // the diagonal aside) and marks the rows that are not all zero.
            auto pack = [&](int c0, int k0, int k1) {
                std::fill(std::begin(unz), std::end(unz), 0);
                if (c0 + XC <= k0) {
                    pack_rows(P, &at(0, c0), static_cast<std::size_t>(N), k0, k1, unz);
                } else {
                    // The entries right of the diagonal are not used; they are zeros.
                    for (int j = 0; j < XC; ++j) {
                        const double* col = &at(0, c0 + j);
                        int k = k0;
                        for (; k < std::min(k1, c0 + j + 1); ++k) P[(k - k0) * XC + j] = 0.0;
                        for (; k < k1; ++k) P[(k - k0) * XC + j] = col[k];
                    }
                    nonzero_rows(P, k1 - k0, unz);
                }
            };
            // A list with few gaps is taken whole, which the plain loop does
            // faster (taking every step is always exact).
            auto whole = [](int nnz, int kt, int kb) { return nnz * 3 >= (kt - kb + 1) * 2; };
            // The number of steps kb up to kt (packed from kp) whose products
            // are not all zero for tile t; unless they are taken whole, they
            // are listed in `out`, ascending.
            int nzk[KC];
            auto listed = [&](int t, int kp, int kt, int kb, int* out) {
                const std::uint64_t* xb = xbits(t);
                std::uint64_t masks[KC / 64];
                int w0 = (kb - kp) / 64, w1 = (kt - kp) / 64, nnz = 0;
                for (int w = w0; w <= w1; ++w) {
                    std::uint64_t m = unz[w] & xb[w];
                    int hi = kt - kp - 64 * w, lo = kb - kp - 64 * w;
                    if (hi < 63) m &= (std::uint64_t{2} << hi) - 1;
                    if (lo > 0) m &= ~((std::uint64_t{1} << lo) - 1);
                    masks[w] = m;
                    nnz += __builtin_popcountll(m);
                }
                if (whole(nnz, kt, kb)) return nnz;
                int q = 0;
                for (int w = w0; w <= w1; ++w)
                    for (std::uint64_t m = masks[w], base = kp + 64 * w; m; m &= m - 1)
                        out[q++] = static_cast<int>(base) + __builtin_ctzll(m);
                return nnz;
            };
            // Zero steps may be skipped only where the skipped products are
            // zeros (finite X) and the targets hold no -0, which they then
            // never will: targets once seen without -0 are remembered so.
            thread_local std::vector<char> clean;
            int ctiles = (g0 - cmin) / XC;
            clean.assign(static_cast<std::size_t>(tiles) * ctiles, 0);
            auto may_skip = [&](int t, int c0) {
                if (!skip || !fin[t]) return false;
                char& known = clean[static_cast<std::size_t>(t) * ctiles + (c0 - cmin) / XC];
                if (known) return true;
                for (int a = 0; a < XR; ++a)
                    for (int j = 0; j < XC; ++j) {
                        double v = xr[t][a][c0 + j];
                        if (v == 0.0 && std::signbit(v)) return false;
                    }
                known = 1;
                return true;
            };
            // Tile t takes the nnz steps between kb and kt (packed from kp) that `listed` found.
            auto listed_steps = [&](int t, int c0, int kp, int kt, int kb, const int* list, int nnz) {
                if (whole(nnz, kt, kb)) return x_kernel(xr[t], c0, xpt(t), P, kp, kt, kb, nullptr, 0);
                return x_kernel(xr[t], c0, xpt(t), P, kp, 0, 0, list, nnz);
            };
            // The group's own steps on the column tiles left of it.
            for (int t = 0; t < tiles; ++t) xpack(t, g0, g0 + t * XR, g0);
            for (int c0 = g0 - XC; c0 >= cmin; c0 -= XC) {
                pack(c0, g0, g1);
                for (int t = 0; t < tiles; ++t) {
                    int i0 = g0 + t * XR;
                    // The steps of the tile's own rows reach only the rows below them.
                    for (int k = i0 + XR - 2; k >= i0; --k)
                        for (int a = k - i0 + 1; a < XR; ++a) {
                            double* x = xr[t][a];
                            for (int j = 0; j < XC; ++j) x[c0 + j] = x[c0 + j] - x[k] * P[(k - g0) * XC + j];
                        }
                    if (i0 == g0) continue;
                    if (!may_skip(t, c0))
                        done += x_kernel(xr[t], c0, xpt(t), P, g0, i0 - 1, g0, nullptr, 0);
                    else if (int nnz = listed(t, g0, i0 - 1, g0, nzk))
                        done += listed_steps(t, c0, g0, i0 - 1, g0, nzk, nnz);
                }
            }
            // Left of a block, where no packed U row of a column tile is all
            // zero, a tile's list of steps depends only on its multipliers:
            // it is made once per block (count -1 until then).
            thread_local std::vector<int> tile_steps;
            tile_steps.resize(static_cast<std::size_t>(tiles) * KC);
            std::vector<int> tile_count(static_cast<std::size_t>(tiles));
            for (int k1 = g0; k1 > cmin; k1 -= KC) {
                int k0 = std::max(cmin, k1 - KC);
                std::fill(xnz.begin(), xnz.end(), 0);
                std::fill(tile_count.begin(), tile_count.end(), -1);
                for (int c0 = k1 - XC; c0 >= cmin; c0 -= XC) {
                    bool inside = c0 >= k0;
                    int kb = inside ? c0 + XC : k0;
                    pack(c0, k0, k1);
                    bool u_full = !inside;
                    for (int w = 0; u_full && w <= (k1 - 1 - k0) / 64; ++w) {
                        int bits = std::min(64, k1 - k0 - 64 * w);
                        u_full = unz[w] == (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1);
                    }
                    for (int t = 0; t < tiles; ++t) {
                        if (kb < k1) {
                            // With every step skipped the targets are not even read.
                            if (!may_skip(t, c0)) {
                                done += x_kernel(xr[t], c0, xpt(t), P, k0, k1 - 1, kb, nullptr, 0);
                            } else if (u_full) {
                                int& nnz = tile_count[static_cast<std::size_t>(t)];
                                int* list = &tile_steps[static_cast<std::size_t>(t) * KC];
                                if (nnz < 0) nnz = listed(t, k0, k1 - 1, kb, list);
                                if (nnz) done += listed_steps(t, c0, k0, k1 - 1, kb, list, nnz);
                            } else if (int nnz = listed(t, k0, k1 - 1, kb, nzk)) {
                                done += listed_steps(t, c0, k0, k1 - 1, kb, nzk, nnz);
                            }
                        }
                        if (!inside) continue;
                        // The tile's own triangle, U(k, j) taken from the pack; then its values are final.
                        for (int a = 0; a < XR; ++a) {
                            double* x = xr[t][a];
                            for (int k = c0 + XC - 1; k > c0; --k) {
                                const double* u = &P[static_cast<std::size_t>(k - k0) * XC];
                                for (int j = c0; j < k; ++j) x[j] = x[j] - x[k] * u[j - c0];
                            }
                            for (int j = c0; j < c0 + XC; ++j)
                                if (!std::isfinite(x[j])) fin[t] = false;
                        }
                        xpack(t, c0, c0 + XC, k0);
                    }
                }
            }
        } else {
            cmin = g0;  // a short group (the first rows) is done per entry
        }
        for (int i = g0; i < g1; ++i) {
            // The columns left of the full tiles, per entry, j from the right.
            for (int j = std::min(cmin, i) - 1; j >= lo; --j) {
                double v = X(i, j);
                for (int k = i - 1; k > j; --k) v = v - X(i, k) * at(k, j);
                X(i, j) = v;
            }
            double b = ub[static_cast<std::size_t>(i - lo)];
            for (int k = i - 1; k >= lo; --k) b = b - ub[static_cast<std::size_t>(k - lo)] * X(i, k);
            B[i] = b;
        }
        pairs += done;
    });
}

}  // namespace

void SOLVE_FAST(double* A, int N, double* B, int& IERR, int* IPIV, int threads, SolveCounts* counts) {
    for (int k = 0; k < N; ++k) IPIV[2 * N + k] = 0;
    IERR = 1;
    if (N == 0) return;
    Workers W(threads);
    Elim E(A, N, B, IPIV, W);
    E.start();
    while (E.n > 0)
        if (!E.step()) {
            IERR = 2;
            break;
        }
    E.pivoted_rows();
    std::vector<double> x(B, B + N);
    for (int p = 0; p < N; ++p) B[E.orig[p]] = x[static_cast<std::size_t>(p)];
    if (counts) {
        counts->threads = W.size();
        counts->pairs = E.pairs.load();
    }
}

}  // namespace planefe
