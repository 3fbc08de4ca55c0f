#include "solver/fast_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace planefe::fast {
namespace {

// A typedef (not an alias declaration) so that every compiler honours the lowered alignment.
typedef double v4 __attribute__((vector_size(32), aligned(8)));
typedef long long v4i __attribute__((vector_size(32), aligned(8)));

// Four doubles at p, read and written as one vector.
#define V4(p) (*reinterpret_cast<v4*>(p))
#define CV4(p) (*reinterpret_cast<const v4*>(p))

}  // namespace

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

__attribute__((target_clones("avx2", "default"))) void nonzero_rows(const double* P, int rows, std::uint64_t* bits) {
    const v4 zero = {0.0, 0.0, 0.0, 0.0};
    for (int r = 0; r < rows; ++r) {
        auto ne = (CV4(P + static_cast<std::size_t>(r) * XC) != zero) | (CV4(P + static_cast<std::size_t>(r) * XC + 4) != zero);
        if (ne[0] | ne[1] | ne[2] | ne[3]) bits[r / 64] |= std::uint64_t{1} << (r % 64);
    }
}

}  // namespace planefe::fast
