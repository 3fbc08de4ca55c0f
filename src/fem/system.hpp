// The global system KGLOB u = FGLOB as assembly, the loads, the supports and
// the result recovery see it. The dense KGLOB implements it; a sparse one
// can stand beside it without a change to the elements or the report.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/model.hpp"

namespace planefe {

// An assembled row of an equation prescribed to a non-zero value, kept before
// the supports change it: its residual is the support's reaction.
struct KeptRow {
    int eq;
    double f;                                     // FGLOB before the supports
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
    // The right-hand side, 1-based through F(i); the displacements once solved.
    std::vector<double> FGLOB;
    // The status of the solution: IERR_SOLVED or IERR_SINGULAR.
    int IERR = 0;
    Conditioning conditioning;
    std::vector<KeptRow> KEPT;

    virtual ~GlobalSystem() = default;
    // NEQ equations for the model's nodes (and its elements' pattern), KGLOB
    // and FGLOB all zero.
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
    // FGLOB becomes the solution and IERR the status.
    virtual void solve() = 0;
    // Frees the matrix: only FGLOB and KEPT are needed after the solution.
    virtual void release() = 0;

    int neq() const { return static_cast<int>(FGLOB.size()); }
    double& F(int i) { return FGLOB[static_cast<std::size_t>(i - 1)]; }
    double F(int i) const { return FGLOB[static_cast<std::size_t>(i - 1)]; }
};

}  // namespace planefe
