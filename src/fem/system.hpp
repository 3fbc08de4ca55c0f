// The global system KGLOB u = FGLOB as assembly, the loads, the supports and
// the result recovery see it. The dense KGLOB implements it; a sparse one
// can stand beside it without a change to the elements or the report.
#pragma once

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

struct GlobalSystem {
    // The right-hand side, 1-based through F(i); the displacements once solved.
    std::vector<double> FGLOB;
    // The status of the solution: IERR_SOLVED or IERR_SINGULAR.
    int IERR = 0;
    std::vector<KeptRow> KEPT;

    virtual ~GlobalSystem() = default;
    // True for a system that eliminates the prescribed equations instead of
    // holding them by the penalty: the supports then keep the rows of all of
    // them, and every reaction is a residual.
    virtual bool eliminates_supports() const { return false; }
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
    // False for an equation that the elimination left without a pivot.
    virtual bool pivoted(int eq) const = 0;
    // Frees the matrix: only FGLOB and KEPT are needed after the solution.
    virtual void release() = 0;

    int neq() const { return static_cast<int>(FGLOB.size()); }
    double& F(int i) { return FGLOB[static_cast<std::size_t>(i - 1)]; }
    double F(int i) const { return FGLOB[static_cast<std::size_t>(i - 1)]; }
};

}  // namespace planefe
