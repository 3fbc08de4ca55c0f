#include "solver/fast_factor.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/fpe.hpp"

namespace planefe {
namespace {

constexpr int NB = 64;  // positions of a block: the columns one run shares out

// The pivot rows of the strip and similar models hold many numbers far below
// the normal range, which the processor multiplies on a slow path: an
// estimate does without them.
class Estimating {
public:
    Estimating() : saved_(flush_subnormals()) {}
    ~Estimating() { restore_subnormals(saved_); }
    Estimating(const Estimating&) = delete;
    Estimating& operator=(const Estimating&) = delete;

private:
    QuietFloat quiet_;
    unsigned saved_;
};

}  // namespace

void fast_factor_solve(const double* A, int N, const double* pivot, double* z, int k, Workers& W) {
    auto column = [&](int p) { return A + static_cast<std::size_t>(p) * N; };
    auto Z = [&](int p) { return z + static_cast<std::size_t>(p) * k; };
    auto parts_of = [&](long long work) { return static_cast<int>(std::max(1LL, std::min<long long>(W.size(), work / 4096))); };
    Estimating here;
    // U' y = z from the last position down: y(p) = z(p) - sum over t > p of
    // U(t, p) y(t), column p below the diagonal; the terms of the later
    // blocks by all threads, column by column, then the block's own.
    std::vector<double> part(static_cast<std::size_t>(NB) * k);
    for (int hi = N; hi > 0; hi -= NB) {
        int lo = std::max(0, hi - NB);
        int cols = hi - lo;
        int tasks = std::min(cols, parts_of(static_cast<long long>(cols) * (N - hi) * k));
        W.run(tasks, [&](int task) {
            Estimating in_task;
            for (int p = lo + task; p < hi; p += tasks) {
                const double* col = column(p);
                double* s = &part[static_cast<std::size_t>(p - lo) * k];
                std::fill(s, s + k, 0.0);
                for (int t = hi; t < N; ++t)
                    for (int c = 0; c < k; ++c) s[c] += col[t] * Z(t)[c];
            }
        });
        for (int p = hi - 1; p >= lo; --p) {
            const double* col = column(p);
            double* s = &part[static_cast<std::size_t>(p - lo) * k];
            for (int t = p + 1; t < hi; ++t)
                for (int c = 0; c < k; ++c) s[c] += col[t] * Z(t)[c];
            for (int c = 0; c < k; ++c) Z(p)[c] = Z(p)[c] - s[c];
        }
    }
    for (int p = 0; p < N; ++p)
        for (int c = 0; c < k; ++c) Z(p)[c] = Z(p)[c] / pivot[p];
    // U x = y from the first position up: once x(p) is known it leaves
    // column p below the diagonal, each row's terms in block order.
    for (int lo = 0; lo < N; lo += NB) {
        int hi = std::min(N, lo + NB);
        for (int p = lo; p < hi; ++p)
            for (int t = p + 1; t < hi; ++t)
                for (int c = 0; c < k; ++c) Z(t)[c] = Z(t)[c] - column(p)[t] * Z(p)[c];
        int rows = N - hi;
        if (rows == 0) break;
        int tasks = parts_of(static_cast<long long>(hi - lo) * rows * k);
        W.run(tasks, [&](int task) {
            Estimating in_task;
            int t0 = hi + static_cast<int>(static_cast<long long>(rows) * task / tasks);
            int t1 = hi + static_cast<int>(static_cast<long long>(rows) * (task + 1) / tasks);
            for (int p = lo; p < hi; ++p) {
                const double* col = column(p);
                const double* x = Z(p);
                for (int t = t0; t < t1; ++t)
                    for (int c = 0; c < k; ++c) Z(t)[c] = Z(t)[c] - col[t] * x[c];
            }
        });
    }
}

}  // namespace planefe
