/*
 * Solves the model's global system in place through SOLVE_FAST, starting from zeroed pivot
 * records, three per equation.
 */
#include "solver.hpp"

#include <cstddef>

namespace planefe {

void SOLVE_RUN(Model& M, SolveCounts* counts) {
    int neq = M.neq();
    M.IPIV.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(neq), 0);
    SOLVE_FAST(M.KGLOB.data(), neq, M.FGLOB.data(), M.IERR, M.IPIV.data(), 0, counts);
}

}  // namespace planefe
