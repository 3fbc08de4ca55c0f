// How far a solution of the stiffness system can be trusted, decided alike
// for the dense and the sparse system: from the condition of the scaled
// matrix S = R^-1/2 K R^-1/2 (R the largest magnitude of each row, 1 for a
// row of zeros), estimated in the 1-norm by LAPACK's dlacn2 from solutions
// with the factor already made. The scaling leaves out what costs no
// accuracy: the supports' penalty makes K's own condition number exceed
// 1E18 in every model, while S keeps the condition of the structure. For a
// positive definite K the largest entry of a row is as a rule its diagonal;
// where clockwise elements cancel a diagonal the row's largest entry scales
// it as the elimination sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fem/system.hpp"

namespace planefe {

// The digits the report prints of each displacement.
inline constexpr int REPORT_DIGITS = 5;

// Digits of the displacements that the condition leaves, relative to the
// largest: -log10(condition x 2^-53); below 0 when none survives.
double trusted_digits(double condition);

enum class Verdict {
    held,             // at least the report's digits survive
    ill_conditioned,  // fewer, but some
    not_held,         // not a digit: nothing holds some part, or a mechanism
};
Verdict verdict_of(const Conditioning& c);

// The vectors the estimate needs whatever the matrix, to be solved in one
// pass over the factor, with whatever else that pass solves:
// ESTIMATE_START vectors of n values one after the other, the estimator's
// first and last (1/n, and alternating signs) and the unit column at
// `weakest` (1-based, the weakest pivot's equation; all zero for none).
inline constexpr int ESTIMATE_START = 3;
std::vector<double> estimate_start(std::int64_t n, std::int64_t weakest);

// Estimate of ||S^-1||_1 (LAPACK's dlacn2): `solved` holds S^-1 of
// estimate_start(n, weakest), `solve` turns the n values x into S^-1 x (S is
// symmetric, so the same serves for its transpose); one such solution is
// asked for, with the signs of the first, whose largest entry bounds the
// norm from below and is as a rule where the estimator's further rounds
// would end (on the models of the tests within a factor 2.3 of the whole
// estimator's, most of them equal). The estimate is a lower bound, as a
// rule within a factor 3 of the norm; its vectors may all miss a mechanism
// of a few nodes whose motion sums to nothing over the model (a hinged
// square's rotation), so the column of S^-1 at the weakest pivot, where
// such a mechanism shows, is taken as well: its 1-norm is a lower bound
// too. Infinite when a solution is not finite.
double inverse_norm1(std::int64_t n, std::int64_t weakest, const std::vector<double>& solved,
                     const std::function<void(double* x)>& solve);

// The condition estimate from the 1-norm of S, the estimate of its inverse's
// and the weakest pivot of S, the inverse of a pivot being an entry of the
// inverse of a leading block, a lower bound of ||S^-1|| as well.
double condition_of(double norm, double inverse, double weakest_pivot);

// The pivot of equation eq in S, |pivot| x row_scale x column_scale (the
// scales R^-1/2 of its row and column), against the weakest so far.
void take_pivot(Conditioning& c, std::int64_t eq, double pivot, double row_scale, double column_scale);

}  // namespace planefe
