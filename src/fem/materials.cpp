#include "fem/materials.hpp"

namespace planefe {

void MATERIAL_D(int t, double E, double nu, ElementWork& W) {
    Small<4, 4>& D = W.DMAT;
    int nb = 3;
    double f = 0.0;
    if (t == PLANE_STRAIN) {
        D(1, 1) = 1 - nu, D(1, 2) = nu, D(1, 3) = 0;
        D(2, 1) = nu, D(2, 2) = 1 - nu, D(2, 3) = 0;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - 2 * nu) / 2;
        f = E / ((1 - 2 * nu) * (1 + nu));
    } else if (t == AXISYMMETRIC) {
        double a = nu / (1 - nu);
        D(1, 1) = 1, D(1, 2) = a, D(1, 3) = 0, D(1, 4) = a;
        D(2, 1) = a, D(2, 2) = 1, D(2, 3) = 0, D(2, 4) = a;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - 2 * nu) / (2 * (1 - nu)), D(3, 4) = 0;
        D(4, 1) = a, D(4, 2) = a, D(4, 3) = 0, D(4, 4) = 1;
        f = (1 - nu) * E / ((1 - 2 * nu) * (1 + nu));
        nb = 4;
    } else {
        D(1, 1) = 1, D(1, 2) = nu, D(1, 3) = 0;
        D(2, 1) = nu, D(2, 2) = 1, D(2, 3) = 0;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - nu) / 2;
        f = E / (1 - nu * nu);
    }
    for (int i = 1; i <= nb; ++i)
        for (int j = 1; j <= nb; ++j) D(i, j) = D(i, j) * f;
}

}  // namespace planefe
