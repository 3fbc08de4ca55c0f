#include "fem/supports.hpp"

namespace planefe {

void APPLY_SUPPORTS(const Model& M, GlobalSystem& K) {
    K.KEPT.clear();
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            double u = M.UBAR(d, n);
            if (u != FREE && K.eliminates_supports()) {
                K.KEPT.push_back(KeptRow{i, K.F(i), K.row(i)});
            } else if (u != FREE) {
                if (u != 0.0) K.KEPT.push_back(KeptRow{i, K.F(i), K.row(i)});
                K.add_diagonal(i, PENALTY);
                if (u != 0.0) K.F(i) += u * PENALTY;
            }
            // A spring acts on the diagonal of its direction.
            if (M.SPRING(d, n) != 0.0) K.add_diagonal(i, M.SPRING(d, n));
        }
    }
}

}  // namespace planefe
