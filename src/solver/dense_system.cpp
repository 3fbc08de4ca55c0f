#include "solver/dense_system.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "solver/workers.hpp"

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

void DenseSystem::clear(int neq) {
    clear_table(KGLOB, static_cast<std::size_t>(neq) * static_cast<std::size_t>(neq));
    FGLOB.assign(static_cast<std::size_t>(neq), 0.0);
}

std::vector<std::pair<int, double>> DenseSystem::row(int i) const {
    std::vector<std::pair<int, double>> entries;
    for (int j = 1; j <= neq(); ++j)
        if (K(i, j) != 0.0) entries.emplace_back(j, K(i, j));
    return entries;
}

void DenseSystem::solve() { SOLVE_RUN(*this); }

void SOLVE_RUN(DenseSystem& S, SolveCounts* counts) {
    int neq = S.neq();
    S.IPIV.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(neq), 0);
    SOLVE_FAST(S.KGLOB.data(), neq, S.FGLOB.data(), S.IERR, S.IPIV.data(), 0, counts);
}

}  // namespace planefe
