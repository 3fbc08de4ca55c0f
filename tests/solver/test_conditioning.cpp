// The condition estimate's parts: solutions with what the fast elimination
// leaves in the matrix, and the estimate of the inverse's norm that also
// looks at the weakest pivot's column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/workers.hpp"
#include "solver/conditioning.hpp"
#include "solver/fast_factor.hpp"
#include "solver/solve_fast.hpp"

using namespace planefe;

namespace {

// A random symmetric positive definite matrix, column-major.
std::vector<double> random_spd(int n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> m(static_cast<std::size_t>(n) * n), a(m.size(), 0.0);
    for (double& v : m) v = u(gen);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = i == j ? n : 0.0;
            for (int p = 0; p < n; ++p) s += m[static_cast<std::size_t>(p) * n + i] * m[static_cast<std::size_t>(p) * n + j];
            a[static_cast<std::size_t>(j) * n + i] = a[static_cast<std::size_t>(i) * n + j] = s;
        }
    return a;
}

// Gaussian elimination with partial pivoting, for the reference.
std::vector<double> dense_solve(std::vector<double> a, std::vector<double> b) {
    int n = static_cast<int>(b.size());
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(j) * n + i]; };
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(A(r, c)) > std::fabs(A(p, c))) p = r;
        for (int j = 0; j < n; ++j) std::swap(A(c, j), A(p, j));
        std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(p)]);
        for (int r = c + 1; r < n; ++r) {
            double l = A(r, c) / A(c, c);
            for (int j = c; j < n; ++j) A(r, j) -= l * A(c, j);
            b[static_cast<std::size_t>(r)] -= l * b[static_cast<std::size_t>(c)];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        for (int j = c + 1; j < n; ++j) b[static_cast<std::size_t>(c)] -= A(c, j) * b[static_cast<std::size_t>(j)];
        b[static_cast<std::size_t>(c)] /= A(c, c);
    }
    return b;
}

}  // namespace

// After SOLVE_FAST the pivot rows and the pivoted rows' multipliers solve the
// same system again, for several vectors at once, with the same bits on any
// thread count.
TEST(Conditioning, TheEliminationLeavesWhatSolvesAgain) {
    const int n = 300;
    std::vector<double> K = random_spd(n, 3), A = K;
    std::vector<double> b(n), f(n);
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(i + 1.0), f[static_cast<std::size_t>(i)] = std::cos(3.0 * i);
    std::vector<double> x = b;
    std::vector<int> ipiv(3 * n);
    std::vector<double> pivot(n);
    int ierr = 0;
    SOLVE_FAST(A.data(), n, x.data(), 1, ierr, ipiv.data(), 0, nullptr, pivot.data());
    ASSERT_EQ(ierr, 1);
    // Positions by step: position n-1-q holds the column of step q.
    std::vector<int> orig(n);
    std::vector<double> by_position(n);
    for (int q = 0; q < n; ++q) {
        orig[static_cast<std::size_t>(n - 1 - q)] = ipiv[static_cast<std::size_t>(n + q)] - 1;
        by_position[static_cast<std::size_t>(n - 1 - q)] = pivot[static_cast<std::size_t>(q)];
    }
    std::vector<double> ref = dense_solve(K, f);
    std::vector<double> bits;
    for (int threads : {1, 4}) {
        Workers W(threads);
        std::vector<double> z(2 * static_cast<std::size_t>(n));
        for (int p = 0; p < n; ++p) {
            z[2 * static_cast<std::size_t>(p)] = b[static_cast<std::size_t>(orig[static_cast<std::size_t>(p)])];
            z[2 * static_cast<std::size_t>(p) + 1] = f[static_cast<std::size_t>(orig[static_cast<std::size_t>(p)])];
        }
        fast_factor_solve(A.data(), n, by_position.data(), z.data(), 2, W);
        for (int p = 0; p < n; ++p) {
            std::size_t i = static_cast<std::size_t>(orig[static_cast<std::size_t>(p)]);
            EXPECT_NEAR(z[2 * static_cast<std::size_t>(p)], x[i], 1e-12 * std::fabs(x[i]) + 1e-15) << "equation " << i + 1;
            EXPECT_NEAR(z[2 * static_cast<std::size_t>(p) + 1], ref[i], 1e-12 * std::fabs(ref[i]) + 1e-15)
                << "equation " << i + 1;
        }
        if (bits.empty())
            bits = z;
        else
            EXPECT_EQ(std::memcmp(bits.data(), z.data(), z.size() * sizeof(double)), 0) << "threads " << threads;
    }
}

// A pair of equations that move almost freely together, (1, -1), in a model
// of many: the estimator's vectors (1/n, the signs of its solution, the
// alternating signs) all but miss it; the column at the weakest pivot does not.
TEST(Conditioning, TheWeakestPivotsColumnCatchesWhatTheEstimatorMisses) {
    const int n = 1000, a = 500;
    const double delta = 1e-12;
    // S = I but for the block [[1, 1 - delta], [1 - delta, 1]] at a, a + 1, whose
    // inverse has 1-norm 1/delta.
    auto solve = [&](double* v) {
        double s = (v[a] + v[a + 1]) / (2 - delta), d = (v[a] - v[a + 1]) / delta;
        v[a] = (s + d) / 2;
        v[a + 1] = (s - d) / 2;
    };
    auto estimate = [&](std::int64_t weakest) {
        std::vector<double> start = estimate_start(n, weakest);
        for (int c = 0; c < ESTIMATE_START; ++c) solve(&start[static_cast<std::size_t>(c) * n]);
        return inverse_norm1(n, weakest, start, solve);
    };
    double missed = estimate(0);
    double caught = estimate(a + 1);
    EXPECT_LT(missed, 1e-2 / delta);
    EXPECT_NEAR(caught, 1 / delta, 1e-6 / delta);
}
