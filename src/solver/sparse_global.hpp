// The sparse global system: KGLOB in the sparse symmetric form of
// solver/sparse_system behind fem/system.hpp, for models beyond the dense
// capacities (or when the user asks for it).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fem/system.hpp"
#include "solver/sparse_system.hpp"

namespace planefe {

struct SparseGlobalSystem final : GlobalSystem {
    SparseSystem* S = nullptr;  // from the sparse solver's library
    // The factorisation needed the LU fallback (not positive definite).
    bool indefinite = false;
    // The times of the last solution's substitution of the displacements and
    // of what its condition estimate added to it, for the benchmark; and of
    // the estimate's first pass, which runs beside the substitution.
    double seconds_substitution = 0.0, seconds_estimate = 0.0, seconds_estimate_beside = 0.0;

    void clear(const Model& M) override;
    void add_element(const Model& M, int e, const double* KE, int ld) override;
    void add_diagonal(int i, double v) override;
    std::vector<std::pair<int, double>> row(int i) const override;
    void solve() override;
    void release() override;

    SparseGlobalSystem() = default;
    SparseGlobalSystem(const SparseGlobalSystem&) = delete;
    SparseGlobalSystem& operator=(const SparseGlobalSystem&) = delete;
    ~SparseGlobalSystem() override { release(); }
};

// The peak memory of a whole run on the sparse system, estimated from the
// model's size before anything is built (from runs of grids: the factor
// grows a little faster than the model).
double sparse_run_bytes(const Model& M);

}  // namespace planefe
