#include "solver/conditioning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/fpe.hpp"

extern "C" void dlacn2_(const int* n, double* v, double* x, int* isgn, double* est, int* kase, int* isave);

namespace planefe {

double trusted_digits(double condition) {
    // An empty system (a condition of 0) keeps every digit; log10(0) would trap.
    return -std::log10(std::max(condition, 1.0) * 0x1p-53);
}

Verdict verdict_of(const Conditioning& c) {
    double digits = trusted_digits(c.condition);
    if (!(digits >= 1.0)) return Verdict::not_held;
    return digits < REPORT_DIGITS ? Verdict::ill_conditioned : Verdict::held;
}

double inverse_norm1(std::int64_t n64, std::int64_t weakest, const std::function<void(double* x, int k)>& solve) {
    if (n64 < 1) return 0.0;
    const int n = static_cast<int>(n64);
    const std::size_t N = static_cast<std::size_t>(n);
    const double infinite = std::numeric_limits<double>::infinity();
    auto finite = [](const double* x, std::size_t count) { return std::all_of(x, x + count, [](double v) { return std::isfinite(v); }); };
    // The estimator starts from x = 1/n and ends with the vector of
    // alternating signs below; with the column at the weakest pivot they are
    // solved at once, which costs about one pass over the factor.
    std::vector<double> known(3 * N, 0.0);
    for (std::size_t i = 0; i < N; ++i) {
        known[i] = 1.0 / static_cast<double>(n);
        if (n > 1)
            known[N + i] = (i % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(i) / static_cast<double>(n - 1));
    }
    bool probe = weakest >= 1 && weakest <= n64;
    if (probe) known[2 * N + static_cast<std::size_t>(weakest - 1)] = 1.0;
    std::vector<double> solved = known;
    // The estimate's own sums may overflow on a mechanism: that is its answer.
    QuietFloat quiet;
    solve(solved.data(), 3);
    if (!finite(solved.data(), solved.size())) return infinite;
    std::vector<double> v(N), x(N);
    std::vector<int> isgn(N);
    double est = 0.0;
    int kase = 0;
    int isave[3] = {0, 0, 0};
    for (;;) {
        dlacn2_(&n, v.data(), x.data(), isgn.data(), &est, &kase, isave);
        if (kase == 0) break;
        bool done = false;
        for (std::size_t c = 0; c < 2 && !done; ++c)
            if (std::equal(x.begin(), x.end(), known.begin() + static_cast<std::ptrdiff_t>(c * N))) {
                std::copy_n(solved.begin() + static_cast<std::ptrdiff_t>(c * N), N, x.begin());
                done = true;
            }
        if (!done) {
            solve(x.data(), 1);
            if (!finite(x.data(), N)) return infinite;
        }
    }
    if (probe) {
        double column = 0.0;
        for (std::size_t i = 0; i < N; ++i) column += std::fabs(solved[2 * N + i]);
        est = std::max(est, column);
    }
    return std::isfinite(est) ? est : infinite;
}

double condition_of(double norm, double inverse, double weakest_pivot) {
    // A pivot may be so small against its row that its ratio underflows.
    QuietFloat quiet;
    return std::max(norm * inverse, weakest_pivot > 0.0 ? norm / weakest_pivot : std::numeric_limits<double>::infinity());
}

void take_pivot(Conditioning& c, std::int64_t eq, double pivot, double row_scale, double column_scale) {
    double r = std::fabs(pivot) * row_scale * column_scale;
    if (c.weakest == 0 || r < c.weakest_ratio) {
        c.weakest = eq;
        c.weakest_ratio = r;
    }
}

}  // namespace planefe
