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
    // of its condition estimate, for the benchmark.
    double seconds_substitution = 0.0, seconds_estimate = 0.0;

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

}  // namespace planefe
