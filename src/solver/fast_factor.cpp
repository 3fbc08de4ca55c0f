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

void fast_factor_solve(const double* A, int N, const double* pivot, double* z, Workers& W) {
    auto at = [&](int i, int j) { return A[static_cast<std::size_t>(j) * N + i]; };
    auto parts_of = [&](int work) { return std::max(1, std::min(W.size(), work / 4096)); };
    Estimating here;
    // U' y = z from the last position down: y(p) = z(p) - sum over t > p of
    // U(t, p) y(t), column p below the diagonal; the terms of the later
    // blocks by all threads, column by column, then the block's own.
    std::vector<double> part(NB);
    for (int hi = N; hi > 0; hi -= NB) {
        int lo = std::max(0, hi - NB);
        int cols = hi - lo;
        int tasks = std::min(cols, parts_of(cols * (N - hi)));
        W.run(tasks, [&](int k) {
            Estimating task;
            for (int p = lo + k; p < hi; p += tasks) {
                const double* col = A + static_cast<std::size_t>(p) * N;
                double s = 0.0;
                for (int t = hi; t < N; ++t) s += col[t] * z[t];
                part[static_cast<std::size_t>(p - lo)] = s;
            }
        });
        for (int p = hi - 1; p >= lo; --p) {
            double s = part[static_cast<std::size_t>(p - lo)];
            for (int t = p + 1; t < hi; ++t) s += at(t, p) * z[t];
            z[p] = z[p] - s;
        }
    }
    for (int p = 0; p < N; ++p) z[p] = z[p] / pivot[p];
    // U x = y from the first position up: once x(p) is known it leaves
    // column p below the diagonal, each row's terms in block order.
    for (int lo = 0; lo < N; lo += NB) {
        int hi = std::min(N, lo + NB);
        for (int p = lo; p < hi; ++p)
            for (int t = p + 1; t < hi; ++t) z[t] = z[t] - at(t, p) * z[p];
        int rows = N - hi;
        if (rows == 0) break;
        int tasks = parts_of((hi - lo) * rows);
        W.run(tasks, [&](int k) {
            Estimating task;
            int t0 = hi + static_cast<int>(static_cast<long long>(rows) * k / tasks);
            int t1 = hi + static_cast<int>(static_cast<long long>(rows) * (k + 1) / tasks);
            for (int p = lo; p < hi; ++p) {
                const double* col = A + static_cast<std::size_t>(p) * N;
                double x = z[p];
                for (int t = t0; t < t1; ++t) z[t] = z[t] - col[t] * x;
            }
        });
    }
}

}  // namespace planefe
