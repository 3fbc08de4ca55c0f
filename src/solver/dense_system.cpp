#include "solver/dense_system.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/fpe.hpp"
#include "platform/workers.hpp"
#include "solver/conditioning.hpp"
#include "solver/fast_factor.hpp"
#include "solver/solve_gj.hpp"

namespace planefe {
namespace {

// KGLOB cleared for the model. Its pages are asked for as large pages before
// the first touch (the solver also walks KGLOB along rows) and, for a large
// table, cleared by all threads: one thread faulting in 800 MB takes many
// times longer.
void clear_table(std::vector<double, NoInit<double>>& K, std::size_t size) {
    std::vector<double, NoInit<double>>().swap(K);
    K.resize(size);
    std::size_t bytes = size * sizeof(double);
    constexpr std::uintptr_t LARGE = std::uintptr_t{1} << 21;
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(K.data());
    std::uintptr_t lo = (a + LARGE - 1) & ~(LARGE - 1), hi = (a + bytes) & ~(LARGE - 1);
    if (hi > lo) ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
    char* base = reinterpret_cast<char*>(K.data());
    if (bytes < (std::size_t{1} << 25)) {
        if (bytes) std::memset(base, 0, bytes);
        return;
    }
    Workers W;
    int parts = W.size();
    W.run(parts, [&](int k) {
        std::size_t from = bytes * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
        std::size_t to = bytes * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(parts);
        std::memset(base + from, 0, to - from);
    });
}

}  // namespace

void DenseSystem::clear(const Model& M) {
    std::size_t neq = static_cast<std::size_t>(M.neq());
    // A table beyond the machine's memory is refused before it is touched: the
    // system would grant the address space and fail only page by page.
    long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    using Wide = unsigned __int128;
    if (pages > 0 && page > 0 && Wide(neq) * neq * sizeof(double) > Wide(pages) * static_cast<unsigned long>(page))
        throw std::bad_alloc();
    clear_table(KGLOB, neq * neq);
    NRHS = 1;
    FGLOB.assign(neq, 0.0);
    std::vector<std::vector<int>> near(static_cast<std::size_t>(M.NNODES));
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int a = 1; a <= M.nodes_of(e); ++a)
            for (int b = 1; b <= M.nodes_of(e); ++b)
                near[static_cast<std::size_t>(M.CONNEC(a, e) - 1)].push_back(M.CONNEC(b, e) - 1);
    adjp.assign(1, 0);
    adji.clear();
    for (int n = 0; n < M.NNODES; ++n) {
        std::vector<int>& v = near[static_cast<std::size_t>(n)];
        v.push_back(n);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        adji.insert(adji.end(), v.begin(), v.end());
        adjp.push_back(static_cast<int>(adji.size()));
    }
}

// Each entry of KE goes to its place in KGLOB, node pair by node pair; an
// element that names a node twice adds into one place twice, in this order.
void DenseSystem::add_element(const Model& M, int e, const double* KE, int ld) {
    int n = M.nodes_of(e);
    auto ke = [&](int i, int j) { return KE[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld) + (i - 1)]; };
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            for (int p = 1; p <= 2; ++p)
                for (int q = 1; q <= 2; ++q)
                    K(2 * M.CONNEC(b, e) - 2 + p, 2 * M.CONNEC(a, e) - 2 + q) += ke(2 * b - 2 + p, 2 * a - 2 + q);
}

std::vector<std::pair<int, double>> DenseSystem::row(int i) const {
    std::vector<std::pair<int, double>> entries;
    for (int j = 1; j <= neq(); ++j)
        if (K(i, j) != 0.0) entries.emplace_back(j, K(i, j));
    return entries;
}

void DenseSystem::solve() { SOLVE_RUN(*this); }

namespace {

// Calls f(i, j), 0-based, for every entry of column j that may not be zero.
template <class F>
void for_column(const DenseSystem& S, int j, const F& f) {
    if (S.adjp.empty()) {
        for (int i = 0; i < S.neq(); ++i) f(i, j);
        return;
    }
    int n = j / 2;
    for (int k = S.adjp[static_cast<std::size_t>(n)]; k < S.adjp[static_cast<std::size_t>(n) + 1]; ++k) {
        int b = S.adji[static_cast<std::size_t>(k)];
        f(2 * b, j);
        f(2 * b + 1, j);
    }
}

// The scaled matrix S = R^-1/2 K R^-1/2 of the condition estimate, R the
// largest magnitude of each column (of each row, K being symmetric), 1 for a
// column of zeros: its scale factors R^-1/2 and its 1-norm, the largest
// column sum of magnitudes.
double scaled_norm1(const DenseSystem& S, std::vector<double>& scale) {
    int neq = S.neq();
    const double* K = S.KGLOB.data();
    auto at = [&](int i, int j) { return std::fabs(K[static_cast<std::size_t>(j) * neq + i]); };
    QuietFloat quiet;
    scale.assign(static_cast<std::size_t>(neq), 1.0);
    for (int j = 0; j < neq; ++j) {
        double r = 0.0;
        for_column(S, j, [&](int i, int c) { r = std::max(r, at(i, c)); });
        if (r != 0.0) scale[static_cast<std::size_t>(j)] = 1.0 / std::sqrt(r);
    }
    double norm = 0.0;
    for (int j = 0; j < neq; ++j) {
        double t = 0.0;
        for_column(S, j, [&](int i, int c) { t += at(i, c) * scale[static_cast<std::size_t>(i)]; });
        norm = std::max(norm, t * scale[static_cast<std::size_t>(j)]);
    }
    return norm;
}

// The condition estimate from what SOLVE_FAST left: its pivots and, in KGLOB,
// its pivot rows (solver/fast_factor.hpp).
void estimate_condition(DenseSystem& S, const std::vector<double>& scale, double norm,
                        const std::vector<double>& pivot, SolveCounts* counts) {
    int neq = S.neq();
    Conditioning& C = S.conditioning;
    C = Conditioning{};
    if (S.IERR != IERR_SOLVED) {
        C.condition = std::numeric_limits<double>::infinity();
        C.weakest_ratio = 0.0;
        for (int k = 1; k <= neq && C.weakest == 0; ++k)
            if (S.IPIV[static_cast<std::size_t>(2 * neq + k - 1)] != 1) C.weakest = k;
        return;
    }
    QuietFloat quiet;
    // Position p = N-1-q holds the column of step q.
    std::vector<int> orig(static_cast<std::size_t>(neq));
    std::vector<double> piv(static_cast<std::size_t>(neq));
    for (int q = 0; q < neq; ++q) {
        int row = S.IPIV[static_cast<std::size_t>(q)] - 1, col = S.IPIV[static_cast<std::size_t>(neq + q)] - 1;
        orig[static_cast<std::size_t>(neq - 1 - q)] = col;
        piv[static_cast<std::size_t>(neq - 1 - q)] = pivot[static_cast<std::size_t>(q)];
        take_pivot(C, col + 1, pivot[static_cast<std::size_t>(q)], scale[static_cast<std::size_t>(row)],
                   scale[static_cast<std::size_t>(col)]);
    }
    // A small system is not worth the threads.
    Workers W(neq < 512 ? 1 : 0);
    int passes = 0;
    std::vector<double> z;
    // The k vectors x, in equation order one after the other, become S^-1 x.
    auto solve = [&](double* x, int k) {
        ++passes;
        z.resize(static_cast<std::size_t>(neq) * k);
        auto in = [&](int p, int c) -> double& { return z[static_cast<std::size_t>(p) * k + c]; };
        auto out = [&](int p, int c) -> double& {
            return x[static_cast<std::size_t>(c) * neq + static_cast<std::size_t>(orig[static_cast<std::size_t>(p)])];
        };
        for (int p = 0; p < neq; ++p)
            for (int c = 0; c < k; ++c) in(p, c) = out(p, c) / scale[static_cast<std::size_t>(orig[static_cast<std::size_t>(p)])];
        fast_factor_solve(S.KGLOB.data(), neq, piv.data(), z.data(), k, W);
        for (int p = 0; p < neq; ++p)
            for (int c = 0; c < k; ++c) out(p, c) = in(p, c) / scale[static_cast<std::size_t>(orig[static_cast<std::size_t>(p)])];
    };
    std::vector<double> start = estimate_start(neq, C.weakest);
    solve(start.data(), ESTIMATE_START);
    double inverse = inverse_norm1(neq, C.weakest, start, [&](double* x) { solve(x, 1); });
    C.condition = condition_of(norm, inverse, C.weakest_ratio);
    if (counts) counts->estimate_passes = passes;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

void SOLVE_RUN(DenseSystem& S, SolveCounts* counts) {
    int neq = S.neq();
    S.IPIV.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(neq), 0);
    auto t0 = std::chrono::steady_clock::now();
    std::vector<double> scale;
    double norm = scaled_norm1(S, scale);
    double seconds = seconds_since(t0);
    std::vector<double> pivot(static_cast<std::size_t>(neq));
    SOLVE_FAST(S.KGLOB.data(), neq, S.FGLOB.data(), S.NRHS, S.IERR, S.IPIV.data(), 0, counts, pivot.data());
    t0 = std::chrono::steady_clock::now();
    estimate_condition(S, scale, norm, pivot, counts);
    if (counts) counts->seconds_estimate = seconds + seconds_since(t0);
}

}  // namespace planefe
