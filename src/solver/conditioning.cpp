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

std::vector<double> estimate_start(std::int64_t n64, std::int64_t weakest) {
    const std::size_t N = static_cast<std::size_t>(n64);
    std::vector<double> start(ESTIMATE_START * N, 0.0);
    // As dlacn2 forms them: x(i) = 1/n, then (-1)^(i-1) (1 + (i-1)/(n-1)).
    for (std::size_t i = 0; i < N; ++i) {
        start[i] = 1.0 / static_cast<double>(n64);
        if (n64 > 1) start[N + i] = (i % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(i) / static_cast<double>(n64 - 1));
    }
    if (weakest >= 1 && weakest <= n64) start[2 * N + static_cast<std::size_t>(weakest - 1)] = 1.0;
    return start;
}

double inverse_norm1(std::int64_t n64, std::int64_t weakest, const std::vector<double>& solved,
                     const std::function<void(double* x)>& solve) {
    if (n64 < 1) return 0.0;
    const int n = static_cast<int>(n64);
    const std::size_t N = static_cast<std::size_t>(n);
    const double infinite = std::numeric_limits<double>::infinity();
    auto finite = [](const double* x, std::size_t count) {
        return std::all_of(x, x + count, [](double v) { return std::isfinite(v); });
    };
    auto norm1 = [&](std::size_t c) {
        double t = 0.0;
        for (std::size_t i = 0; i < N; ++i) t += std::fabs(solved[c * N + i]);
        return t;
    };
    // The largest entry of the solution with the signs, and the column at
    // the weakest pivot, are lower bounds too.
    double bound = 0.0;
    auto finish = [&](double e) {
        e = std::max(e, bound);
        if (weakest >= 1 && weakest <= n64) e = std::max(e, norm1(2));
        return std::isfinite(e) ? e : infinite;
    };
    const std::vector<double> start = estimate_start(n64, weakest);
    // The estimate's own sums may overflow on a mechanism: that is its answer.
    QuietFloat quiet;
    if (!finite(solved.data(), solved.size())) return infinite;
    std::vector<double> v(N), x(N);
    std::vector<int> isgn(N);
    double est = 0.0;
    int kase = 0, isave[3] = {0, 0, 0};
    bool solved_signs = false;
    for (;;) {
        dlacn2_(&n, v.data(), x.data(), isgn.data(), &est, &kase, isave);
        if (kase == 0) return finish(est);
        bool known = false;
        for (std::size_t c = 0; c < 2 && !known; ++c)
            if (std::equal(x.begin(), x.end(), start.begin() + static_cast<std::ptrdiff_t>(c * N))) {
                std::copy_n(solved.begin() + static_cast<std::ptrdiff_t>(c * N), N, x.begin());
                known = true;
            }
        if (known) continue;
        // One solution beyond the first pass, with the signs of the first
        // solution: |S^-1 s| is no larger than ||S^-1||_1 anywhere (||s|| is 1
        // in the largest magnitude, S^-1 symmetric), and its largest entry is
        // as a rule where the estimator's next round would end. Further rounds
        // are not paid for; the estimator's last step is taken here.
        if (solved_signs) break;
        solve(x.data());
        if (!finite(x.data(), N)) return infinite;
        for (double xi : x) bound = std::max(bound, std::fabs(xi));
        solved_signs = true;
    }
    if (n > 1) est = std::max(est, 2.0 * norm1(1) / (3.0 * n));
    return finish(est);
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
