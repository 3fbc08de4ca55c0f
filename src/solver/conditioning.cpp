#include "solver/conditioning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/fpe.hpp"

extern "C" void dlacn2_(const int* n, double* v, double* x, int* isgn, double* est, int* kase, int* isave);

namespace planefe {

double trusted_digits(double condition) {
    return -std::log10(condition * 0x1p-53);
}

Verdict verdict_of(const Conditioning& c) {
    double digits = trusted_digits(c.condition);
    if (!(digits >= 1.0)) return Verdict::not_held;
    return digits < REPORT_DIGITS ? Verdict::ill_conditioned : Verdict::held;
}

double inverse_norm1(std::int64_t n64, std::int64_t weakest, const std::function<void(double* x)>& solve) {
    if (n64 < 1) return 0.0;
    const int n = static_cast<int>(n64);
    const double infinite = std::numeric_limits<double>::infinity();
    std::vector<double> v(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
    std::vector<int> isgn(static_cast<std::size_t>(n));
    auto solved = [&] {
        solve(x.data());
        return std::all_of(x.begin(), x.end(), [](double xi) { return std::isfinite(xi); });
    };
    double est = 0.0;
    int kase = 0;
    int isave[3] = {0, 0, 0};
    // The estimate's own sums may overflow on a mechanism: that is its answer.
    QuietFloat quiet;
    for (;;) {
        dlacn2_(&n, v.data(), x.data(), isgn.data(), &est, &kase, isave);
        if (kase == 0) break;
        if (!solved()) return infinite;
    }
    if (weakest >= 1 && weakest <= n64) {
        std::fill(x.begin(), x.end(), 0.0);
        x[static_cast<std::size_t>(weakest - 1)] = 1.0;
        if (!solved()) return infinite;
        double column = 0.0;
        for (double xi : x) column += std::fabs(xi);
        est = std::max(est, column);
    }
    return std::isfinite(est) ? est : infinite;
}

double condition_of(double norm, double inverse, double weakest_pivot) {
    return std::max(norm * inverse, norm / weakest_pivot);
}

void take_pivot(Conditioning& c, std::int64_t eq, double pivot, double row_scale, double column_scale) {
    double r = std::fabs(pivot) * row_scale * column_scale;
    if (c.weakest == 0 || r < c.weakest_ratio) {
        c.weakest = eq;
        c.weakest_ratio = r;
    }
}

}  // namespace planefe
