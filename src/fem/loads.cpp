#include "fem/loads.hpp"

#include "fem/element_kinds.hpp"

namespace planefe {

void LOAD_VECTOR(const Model& M, const CaseLoads& L, const Results& R, double* FGLOB) {
    auto F = [&](int i) -> double& { return FGLOB[i - 1]; };
    for (int i = 1; i <= 2 * M.NNODES; ++i) F(i) = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        if (L.FNODE(1, n) != 0.0 || L.FNODE(2, n) != 0.0) {
            F(2 * n - 1) += L.FNODE(1, n);
            F(2 * n) += L.FNODE(2, n);
        }
    }
    for (int e = 1; e <= M.NELEMS; ++e) {
        int k = M.nodes_of(e);
        double rho = M.DENS(M.ELMAT(e));
        if (kind_of(M, e).volume_shares) {
            // Consistent weights: equal shares would load the mid-side nodes
            // of the eight-node element too little and its corners too much.
            for (int a = 1; a <= k; ++a) {
                int N = M.CONNEC(a, e);
                F(2 * N - 1) += R.VSHARE(a, e) * L.GX * rho;
                F(2 * N) += R.VSHARE(a, e) * L.GY * rho;
            }
            continue;
        }
        double PX = R.VOLUME(e) * L.GX * rho;
        double PY = R.VOLUME(e) * L.GY * rho;
        double fx = PX / k;
        double fy = PY / k;
        // The first three nodes take their x shares, then their y shares;
        // each further node then takes both.
        int N1 = M.CONNEC(1, e), N2 = M.CONNEC(2, e), N3 = M.CONNEC(3, e);
        F(2 * N1 - 1) += fx;
        F(2 * N2 - 1) += fx;
        F(2 * N3 - 1) += fx;
        F(2 * N1) += fy;
        F(2 * N2) += fy;
        F(2 * N3) += fy;
        for (int a = 4; a <= k; ++a) {
            int N = M.CONNEC(a, e);
            F(2 * N - 1) += fx;
            F(2 * N) += fy;
        }
    }
}

}  // namespace planefe
