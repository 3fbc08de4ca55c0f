#include "fem/supports.hpp"

namespace planefe {

void APPLY_SUPPORTS(const Model& M, const std::vector<CaseLoads>& L, GlobalSystem& K) {
    K.KEPT.clear();
    std::size_t cases = L.size();
    const bool eliminated = K.eliminates_supports();
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            if (M.UBAR(d, n) != FREE) {
                bool kept = eliminated;
                for (const CaseLoads& c : L) kept = kept || c.UBAR(d, n) != 0.0;
                if (kept) {
                    KeptRow row{i, std::vector<double>(cases), K.row(i)};
                    for (std::size_t c = 0; c < cases; ++c) row.f[c] = K.rhs(static_cast<int>(c))[i - 1];
                    K.KEPT.push_back(std::move(row));
                }
                // The eliminating system takes each case's value in its
                // right-hand side and moves its couplings there itself.
                if (!eliminated) K.add_diagonal(i, PENALTY);
                for (std::size_t c = 0; c < cases; ++c) {
                    double u = L[c].UBAR(d, n);
                    double& f = K.rhs(static_cast<int>(c))[i - 1];
                    if (eliminated)
                        f = u;
                    else if (u != 0.0)
                        f += u * PENALTY;
                }
            }
            // A spring acts on the diagonal of its direction.
            if (M.SPRING(d, n) != 0.0) K.add_diagonal(i, M.SPRING(d, n));
        }
    }
}

}  // namespace planefe
