/*
 * Inverts a matrix in its own storage while solving for the right-hand sides. Each step picks the
 * largest entry among rows and columns not yet used, swaps it onto the diagonal, divides its row
 * by it and clears its column from the other rows. The recorded swaps are undone on the inverse at
 * the end.
 */
#include "solver/solve_gj.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace planefe {

void SOLVE_GJ(int NP, double* A, int N, double* B, int M, int& IERR, int* IPIV) {
    auto a = [&](int i, int j) -> double& { return A[static_cast<std::size_t>(j - 1) * NP + (i - 1)]; };
    auto b = [&](int i, int j) -> double& { return B[static_cast<std::size_t>(j - 1) * NP + (i - 1)]; };
    auto piv = [&](int i, int c) -> int& { return IPIV[static_cast<std::size_t>(c - 1) * N + (i - 1)]; };
    for (int k = 1; k <= N; ++k) piv(k, 3) = 0;
    for (int i = 1; i <= N; ++i) {
        double big = 0.0;
        int r = 0, s = 0;
        for (int j = 1; j <= N; ++j) {
            if (piv(j, 3) == 1) continue;
            for (int k = 1; k <= N; ++k) {
                if (piv(k, 3) == 0) {
                    // Strictly greater: the first of equal entries wins, and a zero is never
                    // chosen, so r stays 0 when nothing is left.
                    if (std::fabs(a(j, k)) > big) {
                        big = std::fabs(a(j, k));
                        r = j;
                        s = k;
                    }
                } else if (piv(k, 3) > 1) {
                    IERR = IERR_SINGULAR;
                    return;
                }
            }
        }
        if (r == 0) {
            IERR = IERR_SINGULAR;
            return;
        }
        ++piv(s, 3);
        piv(i, 1) = r;
        piv(i, 2) = s;
        if (r != s) {
            for (int l = 1; l <= N; ++l) std::swap(a(r, l), a(s, l));
            for (int l = 1; l <= M; ++l) std::swap(b(r, l), b(s, l));
        }
        double pivot = a(s, s);
        // With 1 stored first, the division leaves the inverse's entry here: pivot 4 gives 0.25.
        a(s, s) = 1.0;
        for (int l = 1; l <= N; ++l) a(s, l) = a(s, l) / pivot;
        for (int l = 1; l <= M; ++l) b(s, l) = b(s, l) / pivot;
        for (int t = 1; t <= N; ++t) {
            if (t == s) continue;
            double m = a(t, s);
            // Cleared so that the update leaves -m / pivot here: m = 2, pivot 4 gives -0.5.
            a(t, s) = 0.0;
            for (int l = 1; l <= N; ++l) a(t, l) = a(t, l) - a(s, l) * m;
            for (int l = 1; l <= M; ++l) b(t, l) = b(t, l) - b(s, l) * m;
        }
    }
    // Row swaps of A are column swaps of its inverse, undone last first; B already stands in the
    // order of the unknowns.
    for (int l = N; l >= 1; --l)
        if (piv(l, 1) != piv(l, 2))
            for (int k = 1; k <= N; ++k) std::swap(a(k, piv(l, 1)), a(k, piv(l, 2)));
    IERR = IERR_SOLVED;
    for (int k = 1; k <= N; ++k)
        if (piv(k, 3) != 1) IERR = IERR_SINGULAR;
}

}  // namespace planefe
