/*
 * Imposes the prescribed displacements on the assembled system by penalty and adds the springs,
 * one matrix serving all load cases.
 */
#include "fem/supports.hpp"

namespace planefe {

void APPLY_SUPPORTS(const Model& M, const std::vector<CaseLoads>& L, GlobalSystem& K) {
    K.KEPT.clear();
    std::size_t cases = L.size();
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            if (M.UBAR(d, n) != FREE) {
                bool kept = false;
                for (const CaseLoads& c : L) kept = kept || c.UBAR(d, n) != 0.0;
                if (kept) {
                    // Taken before the penalty and this direction's spring go in, so that residual
                    // later yields the forces of both together. Rows are kept in ascending i, the
                    // order in which REACTIONS steps through them.
                    KeptRow row{i, std::vector<double>(cases), K.row(i)};
                    for (std::size_t c = 0; c < cases; ++c) row.f[c] = K.rhs(static_cast<int>(c))[i - 1];
                    K.KEPT.push_back(std::move(row));
                }
                K.add_diagonal(i, PENALTY);
                for (std::size_t c = 0; c < cases; ++c) {
                    double u = L[c].UBAR(d, n);
                    // For u = 0.02 the right-hand side gains 0.02 PENALTY against PENALTY on the
                    // diagonal, which draws the solution towards 0.02.
                    if (u != 0.0) K.rhs(static_cast<int>(c))[i - 1] += u * PENALTY;
                }
            }
            // A spring acts on the diagonal of its direction.
            if (M.SPRING(d, n) != 0.0) K.add_diagonal(i, M.SPRING(d, n));
        }
    }
}

}  // namespace planefe
