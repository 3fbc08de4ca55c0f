#include "solver/sparse_global.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <span>

#include "io/errors.hpp"
#include "solver/conditioning.hpp"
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

double sparse_run_bytes(const Model& M) {
    // Runs of grids of 10^6 nodes took 3.2 GB with four-node and 4.1 GB with
    // nine-node quadrilaterals (whole runs of the program; the benchmark's
    // 4.1 GB and 17.1 GB of four-node grids at 10^6 and 4 x 10^6 nodes give
    // the growth): the larger, so that a model that may not fit is not tried.
    return 4.1e9 * std::pow(static_cast<double>(M.NNODES) / 1e6, 1.05);
}

void SparseGlobalSystem::release() {
    if (S) sparse_module().destroy(S);
    S = nullptr;
}

void SparseGlobalSystem::clear(const Model& M) {
    release();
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
    // Within the capacities its reports are compared line by line, on any processor.
    opt.simplicial = M.NNODES <= MAXNOD && M.NELEMS <= MAXEL;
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
    conditioning = Conditioning{};
    if (!S) {
        IERR = IERR_SOLVED;
        return;
    }
    const SparseApi& api = sparse_module();
    SparseSolve r = api.factorise(*S);
    check(r.status);
    indefinite = r.indefinite;
    if (r.status == SparseStatus::Singular) {
        IERR = IERR_SINGULAR;
        conditioning.condition = std::numeric_limits<double>::infinity();
        conditioning.weakest = r.equation;
        conditioning.weakest_ratio = 0.0;
        return;
    }
    IERR = IERR_SOLVED;
    conditioning.weakest = r.weakest;
    conditioning.weakest_ratio = r.weakest_ratio;
    // The displacements of every case in a pass of their own (the columns
    // solved together, as many as there are cases, give the bits of the
    // report), the condition estimate's first vectors in another beside it.
    std::size_t n = static_cast<std::size_t>(neq());
    std::vector<double> x = estimate_start(neq(), r.weakest);
    check(api.solve_factored(*S, FGLOB, x));
    auto t0 = std::chrono::steady_clock::now();
    const SparseFigures& f = api.figures(*S);
    seconds_substitution = f.seconds_solve;
    seconds_estimate_beside = f.seconds_solve_scaled;
    seconds_estimate = f.seconds_solve_both - f.seconds_solve;
    double inverse = inverse_norm1(neq(), r.weakest, x, [&](double* y) { check(api.solve_factored(*S, {}, std::span<double>(y, n))); });
    conditioning.condition = condition_of(api.scaled_norm1(*S), inverse, r.weakest_ratio);
    seconds_estimate += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace planefe
