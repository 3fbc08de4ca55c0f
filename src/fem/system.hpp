// The global system KGLOB u = FGLOB as assembly, the loads, the supports and
// the result recovery see it. The dense KGLOB implements it; a sparse one
// can stand beside it without a change to the elements or the report.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/model.hpp"

namespace planefe {

// An assembled row of an equation prescribed to a non-zero value (in some
// load case), kept before the supports change it: its residual is the
// support's reaction.
struct KeptRow {
    int eq;
    std::vector<double> f;                        // FGLOB(eq) of each right-hand side before the supports
    std::vector<std::pair<int, double>> entries;  // non-zero KGLOB(eq, j), ascending j
};

// What the solution's digits are worth (solver/conditioning says how it is
// decided): the condition of the stiffness matrix scaled by its rows.
struct Conditioning {
    // Estimate of the 1-norm condition number; infinite when the elimination
    // found no pivot for some equation (a zero row, say).
    double condition = 1.0;
    // The pivot smallest in the scaled matrix (against its row's largest
    // entry): its equation (1-based, 0 for none) and its magnitude there;
    // with no pivot, the first equation without one and 0.
    std::int64_t weakest = 0;
    double weakest_ratio = 1.0;
};

struct GlobalSystem {
    // The right-hand sides, one per load case, NEQ apart; the displacements
    // once solved. F(i) is entry i (1-based) of the first.
    std::vector<double> FGLOB;
    int NRHS = 1;
    // The status of the solution: IERR_SOLVED or IERR_SINGULAR.
    int IERR = 0;
    Conditioning conditioning;
    std::vector<KeptRow> KEPT;

    virtual ~GlobalSystem() = default;
    // NEQ equations for the model's nodes (and its elements' pattern), KGLOB
    // and FGLOB all zero, one right-hand side.
    virtual void clear(const Model& M) = 0;
    // KE of element e added into KGLOB: rows and columns 1..2n of KE for its n
    // nodes, column-major with leading dimension ld, local equations node by
    // node, x before y.
    virtual void add_element(const Model& M, int e, const double* KE, int ld) = 0;
    // KGLOB(i, i) += v: a penalty or a spring.
    virtual void add_diagonal(int i, double v) = 0;
    // The entries of row i of KGLOB as the elements assembled it, ascending
    // column (those known to be zero may be left out).
    virtual std::vector<std::pair<int, double>> row(int i) const = 0;
    // Every right-hand side in FGLOB becomes its solution, IERR the status.
    virtual void solve() = 0;
    // Frees the matrix: only FGLOB and KEPT are needed after the solution.
    virtual void release() = 0;

    // n right-hand sides, all zero.
    void size_rhs(int n) {
        std::size_t neq = FGLOB.size() / static_cast<std::size_t>(NRHS);
        NRHS = n;
        FGLOB.assign(neq * static_cast<std::size_t>(n), 0.0);
    }
    int neq() const { return static_cast<int>(FGLOB.size() / static_cast<std::size_t>(NRHS)); }
    double* rhs(int c) { return FGLOB.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(neq()); }
    const double* rhs(int c) const { return FGLOB.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(neq()); }
    double& F(int i) { return FGLOB[static_cast<std::size_t>(i - 1)]; }
    double F(int i) const { return FGLOB[static_cast<std::size_t>(i - 1)]; }
};

}  // namespace planefe
