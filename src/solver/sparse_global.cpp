#include "solver/sparse_global.hpp"

#include <new>

#include "io/errors.hpp"
#include "solver/solve_gj.hpp"
#include "solver/sparse_module.hpp"
#include "platform/workers.hpp"

namespace planefe {
namespace {

// Every status but success and a singular matrix ends the run: a lack of
// memory as the error report for it, anything else as a fault of the program.
void check(SparseStatus st) {
    if (st == SparseStatus::OutOfMemory) throw std::bad_alloc();
    if (st != SparseStatus::Ok && st != SparseStatus::Singular)
        throw IoError{E_INTERNAL, "SOLVE", "sparse system", "the sparse solver refused the assembled system"};
}

}  // namespace

void SparseGlobalSystem::release() {
    if (S) sparse_module().destroy(S);
    S = nullptr;
}

void SparseGlobalSystem::clear(const Model& M) {
    release();
    singular_eq = 0;
    indefinite = false;
    FGLOB.clear();
    NRHS = 1;
    // No node, no equation: nothing to factorise, solved as on the exact system.
    if (M.NNODES == 0) return;
    std::vector<std::int64_t> eptr(static_cast<std::size_t>(M.NELEMS) + 1, 0);
    std::vector<std::int32_t> enodes;
    enodes.reserve(static_cast<std::size_t>(M.NELEMS) * MAX_ELEMENT_NODES);
    for (int e = 1; e <= M.NELEMS; ++e) {
        for (int k = 1; k <= M.nodes_of(e); ++k) enodes.push_back(M.CONNEC(k, e));
        eptr[static_cast<std::size_t>(e)] = static_cast<std::int64_t>(enodes.size());
    }
    SparseOptions opt;
    opt.threads = thread_count();
    opt.blas_threads = sparse_module_blas_threads();
    check(sparse_module().create(M.NNODES, eptr, enodes, opt, S));
    FGLOB.assign(static_cast<std::size_t>(M.neq()), 0.0);
}

void SparseGlobalSystem::add_element(const Model& M, int e, const double* KE, int ld) {
    int nedof = 2 * M.nodes_of(e);
    double ke[MAX_ELEMENT_NODES * MAX_ELEMENT_NODES * 4];
    for (int j = 0; j < nedof; ++j)
        for (int i = 0; i < nedof; ++i)
            ke[j * nedof + i] = KE[static_cast<std::size_t>(j) * static_cast<std::size_t>(ld) + i];
    check(sparse_module().add_element(*S, e, std::span<const double>(ke, static_cast<std::size_t>(nedof * nedof))));
}

void SparseGlobalSystem::add_diagonal(int i, double v) { check(sparse_module().add_diagonal(*S, i, v)); }

std::vector<std::pair<int, double>> SparseGlobalSystem::row(int i) const {
    std::vector<std::pair<std::int64_t, double>> r;
    check(sparse_module().row(*S, i, r));
    std::vector<std::pair<int, double>> out;
    out.reserve(r.size());
    for (const auto& [j, v] : r)
        if (v != 0.0) out.emplace_back(static_cast<int>(j), v);
    return out;
}

void SparseGlobalSystem::solve() {
    if (!S) {
        IERR = IERR_SOLVED;
        return;
    }
    SparseSolve r = sparse_module().solve(*S, FGLOB, NRHS);
    check(r.status);
    indefinite = r.indefinite;
    singular_eq = r.status == SparseStatus::Singular ? r.equation : 0;
    IERR = singular_eq ? IERR_SINGULAR : IERR_SOLVED;
}

}  // namespace planefe
