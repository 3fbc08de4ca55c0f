// The dense global system: KGLOB held whole, NEQ x NEQ, column-major with
// leading dimension NEQ, and solved by SOLVE_FAST.
#pragma once

#include <utility>
#include <vector>

#include "fem/system.hpp"
#include "platform/no_init.hpp"
#include "solver/solve_fast.hpp"

namespace planefe {

struct DenseSystem final : GlobalSystem {
    std::vector<double, NoInit<double>> KGLOB;
    // Pivot rows, pivot columns and use counters of the solution, 3 x NEQ.
    std::vector<int> IPIV;
    // The nodes that share an element with node n (itself included), 0-based:
    // adji[adjp[n-1]] .. adji[adjp[n] - 1], ascending. Outside their pairs
    // KGLOB is zero, so the condition estimate's sums need read no more.
    // Empty for a table filled without clear().
    std::vector<int> adjp, adji;

    double& K(int i, int j) { return KGLOB[static_cast<std::size_t>(j - 1) * neq() + (i - 1)]; }
    double K(int i, int j) const { return KGLOB[static_cast<std::size_t>(j - 1) * neq() + (i - 1)]; }

    void clear(const Model& M) override;
    void add_element(const Model& M, int e, const double* KE, int ld) override;
    void add_diagonal(int i, double v) override { K(i, i) += v; }
    std::vector<std::pair<int, double>> row(int i) const override;
    void solve() override;
    void release() override { std::vector<double, NoInit<double>>().swap(KGLOB); }
};

// The run's solution of KGLOB x = FGLOB: FGLOB becomes the displacements and
// IERR and IPIV are those that SOLVE_GJ gives, to the bit (SOLVE_FAST); KGLOB
// is left holding working values, not the inverse.
void SOLVE_RUN(DenseSystem& S, SolveCounts* counts = nullptr);

}  // namespace planefe
