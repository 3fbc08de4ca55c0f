#include "solver/fast_factor.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/fpe.hpp"

namespace planefe {
namespace {

// The pivot rows and their inverse hold, for the strip and similar models,
// many numbers far below the normal range, which the processor multiplies on
// a slow path: an estimate does without them.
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

// Bounds 0 = b[0] < b[1] < ... < b[T] = N of T ranges of positions over
// which weight(p) sums to about the same.
template <class Weight>
std::vector<int> ranges(int N, int T, const Weight& weight) {
    double total = 0.0;
    for (int p = 0; p < N; ++p) total += weight(p);
    std::vector<int> b{0};
    double sum = 0.0;
    for (int p = 0; p < N; ++p) {
        sum += weight(p);
        if (sum >= total * static_cast<double>(b.size()) / T && static_cast<int>(b.size()) < T) b.push_back(p + 1);
    }
    if (b.back() != N) b.push_back(N);
    return b;
}

}  // namespace

void fast_factor_solve(const double* A, int N, const double* pivot, double* z, int k, Workers& W) {
    // M(p, p'), p' < p, at (p', p): the upper triangle, column p from its top.
    auto column = [&](int p) { return A + static_cast<std::size_t>(p) * N; };
    std::vector<double> w(static_cast<std::size_t>(N) * k, 0.0);
    auto at = [k](std::vector<double>& v, int p) { return &v[static_cast<std::size_t>(p) * k]; };
    auto Z = [&](int p) { return z + static_cast<std::size_t>(p) * k; };
    int T = W.size() == 1 ? 1 : 4 * W.size();
    Estimating here;
    // w = U^-T z = (I - M') z: w(p') = z(p') - sum over p > p' of M(p, p') z(p),
    // each task a range of rows p' (row p' holds N - 1 - p' entries).
    std::vector<int> rows = ranges(N, T, [&](int p) { return static_cast<double>(N - 1 - p); });
    W.run(static_cast<int>(rows.size()) - 1, [&](int task) {
        Estimating in_task;
        int r0 = rows[static_cast<std::size_t>(task)], r1 = rows[static_cast<std::size_t>(task) + 1];
        for (int p = r0; p < r1; ++p)
            for (int c = 0; c < k; ++c) at(w, p)[c] = Z(p)[c];
        for (int p = r0 + 1; p < N; ++p) {
            const double* col = column(p);
            const double* zp = Z(p);
            for (int q = r0; q < std::min(r1, p); ++q)
                for (int c = 0; c < k; ++c) at(w, q)[c] = at(w, q)[c] - col[q] * zp[c];
        }
    });
    for (int p = 0; p < N; ++p)
        for (int c = 0; c < k; ++c) at(w, p)[c] = at(w, p)[c] / pivot[p];
    // z = U^-1 w = (I - M) w: z(p) = w(p) - sum over p' < p of M(p, p') w(p'),
    // each task a range of columns p (column p holds p entries).
    std::vector<int> cols = ranges(N, T, [&](int p) { return static_cast<double>(p); });
    W.run(static_cast<int>(cols.size()) - 1, [&](int task) {
        Estimating in_task;
        std::vector<double> s(static_cast<std::size_t>(k));
        for (int p = cols[static_cast<std::size_t>(task)]; p < cols[static_cast<std::size_t>(task) + 1]; ++p) {
            const double* col = column(p);
            std::fill(s.begin(), s.end(), 0.0);
            for (int q = 0; q < p; ++q)
                for (int c = 0; c < k; ++c) s[static_cast<std::size_t>(c)] += col[q] * at(w, q)[c];
            for (int c = 0; c < k; ++c) Z(p)[c] = at(w, p)[c] - s[static_cast<std::size_t>(c)];
        }
    });
}

}  // namespace planefe
