#include "solver/dense_system.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/workers.hpp"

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

void SOLVE_RUN(DenseSystem& S, SolveCounts* counts) {
    int neq = S.neq();
    S.IPIV.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(neq), 0);
    SOLVE_FAST(S.KGLOB.data(), neq, S.FGLOB.data(), S.NRHS, S.IERR, S.IPIV.data(), 0, counts);
}

}  // namespace planefe
