// The pivot search. The literal search takes the first entry of largest
// magnitude in row-major order of the unpivoted block. The diagonal of that
// block is kept exact at every step; for each column a bound c >= the
// largest off-diagonal magnitude is kept: exact at the start, raised at each
// step by |u| times the pivot column's bound (which covers every multiplier
// m) with a margin that covers the roundings, and made exact
// again by a block update when it has come within half of the largest
// diagonal. When every bound is below the largest diagonal magnitude D, the
// search picks the first diagonal entry of magnitude D (smallest original
// index) without scanning. Otherwise the columns whose bound fails are
// brought up to date and scanned exactly (after a block update first, when
// more than FMAX of them fail); the pivot is then the first entry, in
// row-major order of original indices, of the largest magnitude among the
// diagonal and those columns (the other columns hold no off-diagonal entry
// that large). This exact scan is what happens for indefinite or
// unsymmetric blocks, for an off-diagonal entry as large as the diagonal
// (ties included), when every diagonal is zero and when bounds have grown
// past D. Off-diagonal pivots swap rows as SOLVE_GJ does, the deferred
// multipliers with them (fast_step.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "solver/fast_elim.hpp"

namespace planefe::fast {
namespace {

constexpr int FMAX = 16;  // failing bounds resolved column by column before a block update

}  // namespace

// The pivot of the next step, or none when the search finds no entry that
// is not zero.
Position Elim::choose_pivot() {
    for (;;) {
        Largest L;
        if (ahead.valid) {
            L = ahead.diagonal;
            ahead.valid = false;
            if (ahead.bounds_below) return {L.p, L.p};
        } else {
            L = largest_diagonal();
        }
        std::vector<int> fail = failing_bounds(L.D);
        if (fail.empty()) return {L.p, L.p};
        if (static_cast<int>(fail.size()) > FMAX && pending > 0) {
            flush();
            continue;
        }
        scan_columns(fail);
        return pivot_of_scan(fail, L);
    }
}

Elim::Largest Elim::largest_diagonal() const {
    Largest L;
    for (int p = 0; p < n; ++p) take_diagonal(L, p, std::fabs(d[p]));
    return L;
}

// The columns whose bound does not prove that they hold no off-diagonal
// entry of magnitude D.
std::vector<int> Elim::failing_bounds(double D) const {
    std::vector<int> fail;
    for (int p = 0; p < n; ++p)
        if (!(c[p] < D)) fail.push_back(p);
    return fail;
}

// The pivot once the failing columns have exact bounds: the diagonal L
// still, unless a column holds an off-diagonal entry as large; then the
// first entry of the largest magnitude G in row-major order of original
// indices.
Position Elim::pivot_of_scan(const std::vector<int>& fail, const Largest& L) {
    double D = L.D;
    double G = D;
    bool off = false;
    for (int p : fail) {
        if (!(c[p] < D)) off = true;
        if (c[p] > G) G = c[p];
    }
    if (!off) return {L.p, L.p};
    if (G == 0.0) return {};
    int br = -1, bc = -1;
    auto better = [&](int i, int j) {
        return br < 0 || orig[i] < orig[br] || (orig[i] == orig[br] && orig[j] < orig[bc]);
    };
    for (int p : fail)
        if (first[p] >= 0 && c[p] == G && better(first[p], p)) br = first[p], bc = p;
    for (int p = 0; p < n; ++p)
        if (std::fabs(d[p]) == G && better(p, p)) br = p, bc = p;
    return {br, bc};
}

// Exact largest off-diagonal magnitude of each column p of `cols` and
// its first row (smallest original index among equal magnitudes), all in
// one run.
void Elim::scan_columns(const std::vector<int>& cols) {
    int parts = std::max(1, std::min(W.size(), n / 512));
    int nc = static_cast<int>(cols.size());
    struct Best {
        double v = 0.0;
        int row = -1;
    };
    std::vector<Best> part(static_cast<std::size_t>(nc) * parts);
    auto take = [&](Best& b, double v, int j) {
        if (v > b.v || (v == b.v && b.row >= 0 && j >= 0 && orig[j] < orig[b.row])) {
            b.v = v;
            b.row = j;
        }
    };
    // The block's steps bring a copy of each column up to date.
    if (pending > 0 && work.size() < static_cast<std::size_t>(nc) * N) work.resize(static_cast<std::size_t>(nc) * N);
    W.run(nc * parts, [&](int task) {
        int i = task / parts, k = task % parts, p = cols[static_cast<std::size_t>(i)];
        int t0 = static_cast<int>(static_cast<long long>(n) * k / parts);
        int t1 = static_cast<int>(static_cast<long long>(n) * (k + 1) / parts);
        const double* col = &at(0, p);
        if (pending > 0) {
            double* out = &work[static_cast<std::size_t>(i) * N];
            std::memcpy(out + t0, col + t0, sizeof(double) * static_cast<std::size_t>(t1 - t0));
            std::vector<Term> terms;
            for (int r = 0; r < pending; ++r) {
                double u = U_row(r)[p];
                if (u == 0.0 && ok[r]) continue;
                terms.push_back({&at(0, panel(r)), u});
            }
            sub_terms(out, t0, t1, terms.data(), static_cast<int>(terms.size()));
            pairs += static_cast<long long>(terms.size()) * (t1 - t0);
            col = out;
        }
        Best& b = part[static_cast<std::size_t>(task)];
        for (int j = t0; j < t1; ++j)
            if (j != p) take(b, std::fabs(col[j]), j);
    });
    for (int i = 0; i < nc; ++i) {
        Best all;
        for (int k = 0; k < parts; ++k) {
            const Best& b = part[static_cast<std::size_t>(i) * parts + k];
            take(all, b.v, b.row);
        }
        int p = cols[static_cast<std::size_t>(i)];
        c[p] = all.v;
        first[p] = all.row;
    }
}

}  // namespace planefe::fast
