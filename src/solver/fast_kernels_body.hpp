// The fast solver's kernels, written once for a vector of KERNEL_LANES
// doubles and compiled by one file per instruction set (fast_kernels_plain,
// _avx2, _avx512), each with its own compiler flags and in its own namespace
// KERNEL_ISA. Every result is the scalar loop's: each entry takes its
// products and differences in the same order, one rounding each (no fused
// multiply-add: -ffp-contract=off), whatever the vector width.
//
// Each including file is compiled for its instruction set, so nothing here
// may be an inline function or template that another file also compiles:
// the linker would keep one copy, maybe one built for a wider unit than the
// processor has. Hence builtins rather than <algorithm> and <cmath>, and
// every helper in an unnamed namespace.
#if !defined(KERNEL_ISA) || !defined(KERNEL_LANES) || !defined(KERNEL_RT) || !defined(KERNEL_XR)
#error "define KERNEL_ISA, KERNEL_LANES, KERNEL_RT and KERNEL_XR before including this file"
#endif

#include <cstddef>
#include <cstdint>

#include "solver/fast_kernels.hpp"

namespace planefe::fast::KERNEL_ISA {
namespace {

constexpr int L = KERNEL_LANES;
constexpr int RT = KERNEL_RT, XR = KERNEL_XR;  // this instruction set's tiles
static_assert(RT % L == 0 && XC % L == 0, "a tile's rows (columns) fill whole vectors");
static_assert(RT <= RT_MAX && XR <= XR_MAX, "the callers' buffers hold the tiles");

// Typedefs (not alias declarations) so that every compiler honours the lowered alignment.
typedef double vec __attribute__((vector_size(8 * KERNEL_LANES), aligned(8)));
typedef long long veci __attribute__((vector_size(8 * KERNEL_LANES), aligned(8)));
typedef double v4 __attribute__((vector_size(32), aligned(8)));
typedef long long v4i __attribute__((vector_size(32), aligned(8)));

// Vectors at p, read and written whole; macros rather than functions, whose
// vector arguments and results would be passed by another convention in the
// baseline file.
#define LOAD(p) (*reinterpret_cast<const vec*>(p))
#define STORE(p) (*reinterpret_cast<vec*>(p))
#define LOAD4(p) (*reinterpret_cast<const v4*>(p))
#define STORE4(p) (*reinterpret_cast<v4*>(p))

// The double x in every lane (an arithmetic broadcast such as x + 0 would turn -0 into +0).
#if KERNEL_LANES == 4
#define SPLAT(x) (vec{x, x, x, x})
#elif KERNEL_LANES == 8
#define SPLAT(x) (vec{x, x, x, x, x, x, x, x})
#else
#error "KERNEL_LANES is 4 or 8"
#endif

// Whether any lane of the comparison m is set (read lane by lane: a
// reference to the vector type would take the full alignment that the
// typedefs lower).
inline bool any_lane(const long long* lanes, unsigned n) {
    long long a = 0;
    for (unsigned k = 0; k < n; ++k) a |= lanes[k];
    return a != 0;
}
#define ANY(m) any_lane(reinterpret_cast<const long long*>(&(m)), sizeof(m) / sizeof(long long))

inline double larger(double a, double b) { return a < b ? b : a; }

}  // namespace

void sub_terms(double* y, int lo, int hi, const Term* t, int count) {
    constexpr int W = 4 * L;  // four vectors of y in registers
    int i = lo;
    for (; i + W <= hi; i += W) {
        vec a0 = LOAD(y + i), a1 = LOAD(y + i + L), a2 = LOAD(y + i + 2 * L), a3 = LOAD(y + i + 3 * L);
        for (int r = 0; r < count; ++r) {
            const double* x = t[r].x + i;
            double sr = t[r].s;
            vec s = SPLAT(sr);
            a0 = a0 - LOAD(x) * s;
            a1 = a1 - LOAD(x + L) * s;
            a2 = a2 - LOAD(x + 2 * L) * s;
            a3 = a3 - LOAD(x + 3 * L) * s;
        }
        STORE(y + i) = a0;
        STORE(y + i + L) = a1;
        STORE(y + i + 2 * L) = a2;
        STORE(y + i + 3 * L) = a3;
    }
    for (; i < hi; ++i) {
        double v = y[i];
        for (int r = 0; r < count; ++r) v = v - t[r].x[i] * t[r].s;
        y[i] = v;
    }
}

double max_abs(const double* x, int lo, int hi) {
    const veci abs = veci{} + 0x7FFFFFFFFFFFFFFF;
    vec b0 = SPLAT(0.0), b1 = b0;
    int i = lo;
    for (; i + 2 * L <= hi; i += 2 * L) {
        vec a0 = reinterpret_cast<vec>(reinterpret_cast<veci>(LOAD(x + i)) & abs);
        vec a1 = reinterpret_cast<vec>(reinterpret_cast<veci>(LOAD(x + i + L)) & abs);
        b0 = b0 < a0 ? a0 : b0;
        b1 = b1 < a1 ? a1 : b1;
    }
    double best = 0.0;
    for (int k = 0; k < L; ++k) best = larger(larger(best, b0[k]), b1[k]);
    for (; i < hi; ++i) best = larger(best, __builtin_fabs(x[i]));
    return best;
}

bool all_plain(const double* x, int n) {
    const veci exp = veci{} + 0x7FF0000000000000, negzero = veci{} + static_cast<long long>(0x8000000000000000ULL);
    veci bad = veci{};
    int i = 0;
    for (; i + L <= n; i += L) {
        veci b = reinterpret_cast<veci>(LOAD(x + i));
        bad |= ((b & exp) == exp) | (b == negzero);
    }
    bool good = !ANY(bad);
    for (; i < n; ++i)
        if (!__builtin_isfinite(x[i]) || (x[i] == 0.0 && __builtin_signbit(x[i]))) good = false;
    return good;
}

void tile_update(double* C, int ldc, const double* M, const double* U, Mask mask, int all, const double* next) {
    constexpr int H = RT / L;  // vectors per column of the tile
    // The lines of a tile to come are fetched while this one computes.
    if (next)
        for (int j = 0; j < CT; ++j) __builtin_prefetch(next + static_cast<std::size_t>(j) * ldc, 1);
    vec c[CT][H];
    for (int j = 0; j < CT; ++j)
        for (int h = 0; h < H; ++h) c[j][h] = LOAD(C + static_cast<std::size_t>(j) * ldc + h * L);
    auto step = [&](int r) {
        vec m[H];
        for (int h = 0; h < H; ++h) m[h] = LOAD(M + r * RT + h * L);
        const double* u = U + r * CT;
        for (int j = 0; j < CT; ++j) {
            double uj = u[j];
            vec s = SPLAT(uj);
            for (int h = 0; h < H; ++h) c[j][h] = c[j][h] - s * m[h];
        }
    };
    if (all) {
        for (int r = 0; r < all; ++r) step(r);
    } else {
        // The steps in ascending order, each half of the mask on its own.
        for (auto m = static_cast<std::uint64_t>(mask); m; m &= m - 1) step(__builtin_ctzll(m));
        for (auto m = static_cast<std::uint64_t>(mask >> 64); m; m &= m - 1) step(64 + __builtin_ctzll(m));
    }
    for (int j = 0; j < CT; ++j)
        for (int h = 0; h < H; ++h) STORE(C + static_cast<std::size_t>(j) * ldc + h * L) = c[j][h];
}

long x_kernel(double* const* xr, int c0, const double* xp, const double* P, int kp, int kt, int kb, const int* ks,
              int nks) {
    constexpr int H = XC / L;  // vectors per row of the tile
    vec c[XR][H];
    for (int a = 0; a < XR; ++a)
        for (int h = 0; h < H; ++h) c[a][h] = LOAD(xr[a] + c0 + h * L);
    long steps = 0;
    auto step = [&](int k) {
        vec u[H];
        for (int h = 0; h < H; ++h) u[h] = LOAD(P + static_cast<std::size_t>(k - kp) * XC + h * L);
        const double* xk = xp + static_cast<std::size_t>(k - kp) * XR;
        for (int a = 0; a < XR; ++a) {
            double x = xk[a];
            vec s = SPLAT(x);
            for (int h = 0; h < H; ++h) c[a][h] = c[a][h] - s * u[h];
        }
        steps += XR;
    };
    if (!ks) {
        for (int k = kt; k >= kb; --k) step(k);
    } else {
        for (int q = nks - 1; q >= 0; --q) step(ks[q]);
    }
    for (int a = 0; a < XR; ++a)
        for (int h = 0; h < H; ++h) STORE(xr[a] + c0 + h * L) = c[a][h];
    return steps * XC;
}

void pack_rows(double* P, const double* col, std::size_t ld, int k0, int k1, std::uint64_t* bits) {
    const v4 zero = {0.0, 0.0, 0.0, 0.0};
    for (int k = k0; k < k1; k += 4) {
        v4i ne[4] = {};
        for (int h = 0; h < XC; h += 4) {
            const double* c = col + h * ld + k;
            v4 a0 = LOAD4(c), a1 = LOAD4(c + ld), a2 = LOAD4(c + 2 * ld), a3 = LOAD4(c + 3 * ld);
            v4 t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6), t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
            v4 t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6), t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
            v4 r[4] = {__builtin_shufflevector(t0, t2, 0, 1, 4, 5), __builtin_shufflevector(t1, t3, 0, 1, 4, 5),
                       __builtin_shufflevector(t0, t2, 2, 3, 6, 7), __builtin_shufflevector(t1, t3, 2, 3, 6, 7)};
            double* p = P + static_cast<std::size_t>(k - k0) * XC + h;
            for (int i = 0; i < 4; ++i) {
                STORE4(p + i * XC) = r[i];
                ne[i] |= r[i] != zero;
            }
        }
        for (int i = 0; i < 4; ++i)
            if (ANY(ne[i])) {
                int row = k - k0 + i;
                bits[row / 64] |= std::uint64_t{1} << (row % 64);
            }
    }
}

void nonzero_rows(const double* P, int rows, std::uint64_t* bits) {
    const vec zero = SPLAT(0.0);
    for (int r = 0; r < rows; ++r) {
        veci ne = LOAD(P + static_cast<std::size_t>(r) * XC) != zero;
        for (int h = L; h < XC; h += L) ne |= LOAD(P + static_cast<std::size_t>(r) * XC + h) != zero;
        if (ANY(ne)) bits[r / 64] |= std::uint64_t{1} << (r % 64);
    }
}

extern const Kernels KERNELS = {RT, XR, sub_terms, max_abs, all_plain, tile_update, x_kernel, pack_rows, nonzero_rows};

}  // namespace planefe::fast::KERNEL_ISA
