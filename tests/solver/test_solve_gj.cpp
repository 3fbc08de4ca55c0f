// The Gauss-Jordan routine on small systems with known results.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "solver/solve_gj.hpp"

using namespace planefe;

TEST(SolveGJ, EmptyAndScalarSystems) {
    // Starts at 0 so that the 1 expected below must have been written by the routine, even for
    // order 0 with null arrays.
    int ierr = 0;
    SOLVE_GJ(1, nullptr, 0, nullptr, 1, ierr, nullptr);
    EXPECT_EQ(ierr, 1);
    double a = 4, b = 2;
    int piv[3];
    SOLVE_GJ(1, &a, 1, &b, 1, ierr, piv);
    EXPECT_EQ(ierr, 1);
    // For 4x = 2 the matrix becomes its inverse, 1/4, and the right-hand side becomes the
    // solution, 2/4; both are exact in binary.
    EXPECT_EQ(a, 0.25);
    EXPECT_EQ(b, 0.5);
}

TEST(SolveGJ, PivotOffTheDiagonalSwapsRows) {
    // Rows (0, 1) and (2, 0), column-major.
    double a[4] = {0, 2, 1, 0}, b[2] = {3, 4};
    int piv[6], ierr = 0;
    SOLVE_GJ(2, a, 2, b, 1, ierr, piv);
    EXPECT_EQ(ierr, 1);
    // The equations are x2 = 3 and 2*x1 = 4. The solution comes back in the order of the unknowns
    // although the rows were swapped.
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(a[0], 0);    // A(1,1)
    EXPECT_EQ(a[2], 0.5);  // A(1,2)
    EXPECT_EQ(a[1], 1);    // A(2,1)
    EXPECT_EQ(a[3], 0);    // A(2,2)
    // The first N entries of piv hold the pivot row of each step and the next N its column, so
    // step 1 is piv[0] with piv[2].
    EXPECT_EQ(piv[0], 2);  // step 1: row 2, column 1
    EXPECT_EQ(piv[2], 1);
    EXPECT_EQ(piv[1], 2);  // step 2: row 2, column 2
    EXPECT_EQ(piv[3], 2);
}

TEST(SolveGJ, TiesGoToTheSmallestRowThenColumn) {
    // The two 3s on the diagonal tie for the largest magnitude; (1,1) must win over (2,2).
    double a[4] = {3, 1, 1, 3}, b[1 * 2] = {4, 4};
    int piv[6], ierr = 0;
    SOLVE_GJ(2, a, 2, b, 1, ierr, piv);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(piv[0], 1);
    EXPECT_EQ(piv[2], 1);
    EXPECT_DOUBLE_EQ(b[0], 1);
    EXPECT_DOUBLE_EQ(b[1], 1);
}

TEST(SolveGJ, SingularStopsAtOnceInsideTheLeadingBlock) {
    // Order 3 in a table of leading dimension 4; row and column 2 are zero.
    // Everything outside the leading block holds a sentinel that must survive.
    const double S = 12345.0;
    std::vector<double> a(16, S), b(8, S);
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>((j - 1) * 4 + i - 1)]; };
    A(1, 1) = 2, A(1, 2) = 0, A(1, 3) = 1;
    A(2, 1) = 0, A(2, 2) = 0, A(2, 3) = 0;
    A(3, 1) = 1, A(3, 2) = 0, A(3, 3) = 3;
    b[0] = 1, b[1] = 0, b[2] = 1, b[4] = 2, b[5] = 0, b[6] = 2;
    std::vector<int> piv(9, -1);
    int ierr = 0;
    SOLVE_GJ(4, a.data(), 3, b.data(), 2, ierr, piv.data());
    // Steps 1 and 2 pivot on the 3 at (3,3) and the remaining 5/3 at (1,1); only zeros are left
    // for step 3.
    EXPECT_EQ(ierr, 2);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(A(4, i), S);
        EXPECT_EQ(A(i, 4), S);
    }
    EXPECT_EQ(b[3], S);
    EXPECT_EQ(b[7], S);
    // The last N entries of piv are marks by column, from index 2N = 6. The -1 put there
    // beforehand shows that the 0 was written.
    EXPECT_EQ(piv[6 + 1], 0);  // column 2 never pivoted
}

TEST(SolveGJ, RandomSystemAgainstItsResidual) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const int N = 60, NP = 64, M = 2;
    std::vector<double> a(NP * N), a0, b(NP * M), b0;
    for (double& x : a) x = u(gen);
    for (double& x : b) x = u(gen);
    // The solver overwrites both arrays, so the residuals need copies of the originals.
    a0 = a;
    b0 = b;
    std::vector<int> piv(3 * N);
    int ierr = 0;
    SOLVE_GJ(NP, a.data(), N, b.data(), M, ierr, piv.data());
    ASSERT_EQ(ierr, 1);
    for (int c = 0; c < M; ++c)
        for (int i = 0; i < N; ++i) {
            long double r = 0;
            for (int j = 0; j < N; ++j) r += static_cast<long double>(a0[j * NP + i]) * b[c * NP + j];
            EXPECT_NEAR(static_cast<double>(r), b0[c * NP + i], 1e-10);
        }
    // The matrix is replaced by its inverse.
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            long double r = 0;
            for (int k = 0; k < N; ++k) r += static_cast<long double>(a0[k * NP + i]) * a[j * NP + k];
            EXPECT_NEAR(static_cast<double>(r), i == j ? 1.0 : 0.0, 1e-10);
        }
}
