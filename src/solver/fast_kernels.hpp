// The fast solver's vector kernels and the sizes they are built for. The
// kernels are compiled for each instruction set (fast_kernels_body.hpp) and
// the widest one the processor has is chosen at the first call; calls go
// through that choice (never inlined), so the kernels live in files of their
// own at no cost. Every instruction set gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace planefe::fast {

using Mask = unsigned __int128;
constexpr int BMAX = 128;  // steps per deferred block (bits of a Mask)

inline int lowest(Mask m) {
    auto lo = static_cast<std::uint64_t>(m);
    return lo ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(m >> 64));
}
inline int count(Mask m) {
    return __builtin_popcountll(static_cast<std::uint64_t>(m)) + __builtin_popcountll(static_cast<std::uint64_t>(m >> 64));
}

// The register tiles: each instruction set has as many independent vector
// chains as its unit keeps busy (twelve), so the rows of a tile (tile_rows,
// part2_rows) are its own, at most RT_MAX and XR_MAX.
constexpr int RT_MAX = 16;  // rows of a register tile
constexpr int CT = 6;       // columns of a register tile
constexpr int XR_MAX = 12;  // rows of a part-2 register tile
constexpr int XC = 8;       // columns of a part-2 register tile

// y(i) = y(i) - x_r(i)*s_r for lo <= i < hi and the terms r in order, each
// y(i) kept in a register while the terms pass.
struct Term {
    const double* x;
    double s;
};
void sub_terms(double* y, int lo, int hi, const Term* t, int count);

// The largest |x(i)| for lo <= i < hi, NaN aside (0 when there is none),
// compared as the scalar loop best = max(best, |x(i)|) compares.
double max_abs(const double* x, int lo, int hi);

// True when no x(i), i < n, is infinite, NaN or -0.
bool all_plain(const double* x, int n);

// The rt x CT tile at C (leading dimension ldc, rt = tile_rows()) takes the
// steps of `mask` in order: C(i,j) = C(i,j) - U(r,j)*M(r,i), M and U packed rt
// and CT per step.
// `all` says that the mask holds every step 0..all-1. `next`, when given, is
// the tile to come, whose lines are fetched meanwhile.
void tile_update(double* C, int ldc, const double* M, const double* U, Mask mask, int all, const double* next);

// Part 2 on a register tile of xr = part2_rows() pivoted rows i0.. and the XC
// columns c0..c0+XC-1: X(i0+a, c0+j) = X(i0+a, c0+j) - X(i0+a, k)*U(k, c0+j)
// for the steps k = kt down to kb, X(i,.) being xr[a][.], its multipliers
// X(i0+a, k) also packed at xp[(k - kp)*xr + a] and U(k, c0+j)
// packed at P[(k - kp)*XC + j], kt below every row of the tile. `ks`, when given,
// lists instead the nks steps to take, ascending (they are taken from the
// last): those whose packed U row and whose six multipliers are both not all
// zero (a list, not a bit mask, keeps the loop free of data-dependent
// branches). Returns the multiply-subtract pairs done.
long x_kernel(double* const* xr, int c0, const double* xp, const double* P, int kp, int kt, int kb, const int* ks,
              int nks);

// P(k - k0, j) = C(k, j) for k0 <= k < k1 and j < XC, C the columns at col
// (leading dimension ld), k1 - k0 a multiple of 4: blocks of 4 x 4 are
// transposed in registers. Bit r of `bits` (zeroed by the caller) is set when
// packed row r is not all zero (NaN counting as not zero).
void pack_rows(double* P, const double* col, std::size_t ld, int k0, int k1, std::uint64_t* bits);

// Bit r of `bits` (zeroed by the caller) is set when packed row r of P, of
// XC values, is not all zero (NaN counting as not zero).
void nonzero_rows(const double* P, int rows, std::uint64_t* bits);

// The kernels of one instruction set.
struct Kernels {
    int rt;  // rows of its register tile
    int xr;  // rows of its part-2 register tile
    decltype(&fast::sub_terms) sub_terms;
    decltype(&fast::max_abs) max_abs;
    decltype(&fast::all_plain) all_plain;
    decltype(&fast::tile_update) tile_update;
    decltype(&fast::x_kernel) x_kernel;
    decltype(&fast::pack_rows) pack_rows;
    decltype(&fast::nonzero_rows) nonzero_rows;
};

// The instruction sets the kernels are built for, narrowest first.
enum class Isa { plain, avx2, avx512 };
constexpr Isa ISAS[] = {Isa::plain, Isa::avx2, Isa::avx512};
const char* isa_name(Isa isa);
// The processor and the operating system run it.
bool isa_available(Isa isa);
// The instruction set the kernels run on: the widest available, unless
// use_isa chose another.
Isa kernel_isa();
// For the tests and the benchmarks: the kernels run on `isa` from now on, on
// every thread; false (and nothing changed) when it is not available.
bool use_isa(Isa isa);
// The rows of the register tiles of the kernels' instruction set.
int tile_rows();
int part2_rows();

}  // namespace planefe::fast
