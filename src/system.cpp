/*
 * Builds the equations of a plane finite-element model, two per node: 2n - 1 for x and 2n for y.
 * ASSEMBLE clears the matrix and the loads and adds up the element matrices through SCATTER_KE,
 * LOAD_VECTOR fills the right-hand side, and APPLY_SUPPORTS adds supports and springs. Supports
 * come last, because they copy matrix rows and loads that must already be complete. KE is one
 * scratch table in the model, overwritten for each element.
 */
#include "system.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "elements.hpp"
#include "solver/workers.hpp"

namespace planefe {

namespace {

// KGLOB cleared for the model. Its pages are asked for as large pages before
// the first touch (the solver also walks KGLOB along rows) and, for a large
// table, cleared by all threads: one thread faulting in 800 MB takes many
// times longer.
void clear_table(std::vector<double, NoInit<double>>& K, std::size_t size) {
    // The old buffer is released before the new one is allocated, so two full tables are never
    // held at once.
    std::vector<double, NoInit<double>>().swap(K);
    K.resize(size);
    std::size_t bytes = size * sizeof(double);
    constexpr std::uintptr_t LARGE = std::uintptr_t{1} << 21;
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(K.data());
    // Rounded inwards to 2 MiB borders: 8 MiB starting at 3 MiB gives the range from 4 to 10 MiB.
    // A table that holds no whole large page gives hi <= lo and no advice.
    std::uintptr_t lo = (a + LARGE - 1) & ~(LARGE - 1), hi = (a + bytes) & ~(LARGE - 1);
    if (hi > lo) ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
    char* base = reinterpret_cast<char*>(K.data());
    // The limit of 32 MiB is reached at neq = 2048 (2048 * 2048 * 8 bytes); below it no threads
    // are started.
    if (bytes < (std::size_t{1} << 25)) {
        if (bytes) std::memset(base, 0, bytes);
        return;
    }
    Workers W;
    int parts = W.size();
    W.run(parts, [&](int k) {
        // Each part starts where the one before it ends, so no byte is missed: 10 bytes in 4 parts
        // split at 0, 2, 5, 7 and 10.
        std::size_t from = bytes * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
        std::size_t to = bytes * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(parts);
        std::memset(base + from, 0, to - from);
    });
}

}  // namespace

void ASSEMBLE(Model& M, std::FILE* warn) {
    int neq = M.neq();
    clear_table(M.KGLOB, static_cast<std::size_t>(neq) * static_cast<std::size_t>(neq));
    M.FGLOB.assign(static_cast<std::size_t>(neq), 0.0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        MATERIAL_D(M, M.ELMAT(e));
        for (double& k : M.KE.a) k = 0.0;
        if (M.ELTYPE(e) == 3 && TRIANGLE_KE(M, e))
            std::fprintf(warn, "warning: triangle %d is numbered clockwise; its strains and stresses change sign\n", e);
        if (M.ELTYPE(e) == 4 && QUAD_KE(M, e))
            std::fprintf(warn,
                         "warning: quadrilateral %d has det J not positive at a Gauss point "
                         "(clockwise or distorted)\n",
                         e);
        SCATTER_KE(M, e, M.ELTYPE(e));
    }
    std::fflush(warn);
}

void SCATTER_KE(Model& M, int e, int type) {
    // Local node 2 in direction 2 is row 4 of KE; if it is global node 7, that row adds to row 14
    // of K.
    int n = type == 3 ? 3 : 4;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            for (int p = 1; p <= 2; ++p)
                for (int q = 1; q <= 2; ++q)
                    M.K(2 * M.CONNEC(b, e) - 2 + p, 2 * M.CONNEC(a, e) - 2 + q) += M.KE(2 * b - 2 + p, 2 * a - 2 + q);
}

void LOAD_VECTOR(Model& M) {
    for (int i = 1; i <= 2 * M.NNODES; ++i) M.F(i) = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        if (M.FNODE(1, n) != 0.0 || M.FNODE(2, n) != 0.0) {
            M.F(2 * n - 1) += M.FNODE(1, n);
            M.F(2 * n) += M.FNODE(2, n);
        }
    }
    for (int e = 1; e <= M.NELEMS; ++e) {
        int k = M.ELTYPE(e) == 3 ? 3 : 4;
        double rho = M.PROPS(3, M.ELMAT(e));
        double PX = M.VOLUME(e) * M.GX * rho;
        double PY = M.VOLUME(e) * M.GY * rho;
        double fx = PX / k;
        double fy = PY / k;
        int N1 = M.CONNEC(1, e), N2 = M.CONNEC(2, e), N3 = M.CONNEC(3, e);
        M.F(2 * N1 - 1) += fx;
        M.F(2 * N2 - 1) += fx;
        M.F(2 * N3 - 1) += fx;
        M.F(2 * N1) += fy;
        M.F(2 * N2) += fy;
        M.F(2 * N3) += fy;
        if (M.ELTYPE(e) == 4) {
            int N4 = M.CONNEC(4, e);
            M.F(2 * N4 - 1) += fx;
            M.F(2 * N4) += fy;
        }
    }
}

void APPLY_SUPPORTS(Model& M) {
    int neq = M.neq();
    M.KEPT.clear();
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            double u = M.UBAR(d, n);
            if (u != FREE) {
                if (u != 0.0) {
                    // Copied before the penalty and this direction's spring go in, so the row and
                    // its load stay as assembled.
                    Model::KeptRow row{i, M.F(i), {}};
                    for (int j = 1; j <= neq; ++j)
                        if (M.K(i, j) != 0.0) row.entries.emplace_back(j, M.K(i, j));
                    M.KEPT.push_back(std::move(row));
                }
                M.K(i, i) += PENALTY;
                // The penalty on both sides pulls the displacement towards u as it outweighs the
                // row's other terms; for u = 0 the load term would be zero.
                if (u != 0.0) M.F(i) += u * PENALTY;
            }
            // A spring acts on the diagonal of its direction.
            if (M.SPRING(d, n) != 0.0) M.K(i, i) += M.SPRING(d, n);
        }
    }
}

}  // namespace planefe
