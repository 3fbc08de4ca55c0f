/*
 * Finds the roots of the n-th Legendre polynomial by Newton's iteration, scales them to the
 * interval and multiplies the one-dimensional rule into the grid of the quadrilaterals.
 */
#include "fem/gauss.hpp"

#include <cmath>

namespace planefe {

void GAUSS_LEGENDRE(double x1, double x2, double* XG, double* WG, int n) {
    double pi = std::acos(-1.0);
    // The roots lie symmetric about the midpoint, so half are sought; for n = 3 the pass i = 2
    // writes the middle slot twice.
    int m = (n + 1) / 2;
    double xm = (x2 + x1) * 0.5;
    double xl = (x2 - x1) * 0.5;
    double dn = n;
    for (int i = 1; i <= m; ++i) {
        double z = std::cos(pi * (i - 0.25) / (dn + 0.5));
        double z1 = 0.0, pp = 0.0;
        do {
            double p1 = 1.0, p2 = 0.0, p3 = 0.0;
            for (int j = 1; j <= n; ++j) {
                double dj = j;
                p3 = p2;
                p2 = p1;
                p1 = ((2 * dj - 1) * p2 * z - (dj - 1) * p3) / dj;
            }
            pp = dn * (z * p1 - p2) / (z * z - 1);
            z1 = z;
            z = z1 - p1 / pp;
        } while (std::fabs(z - z1) > 3.0e-14);
        // The starting guesses fall from near 1, so the minus sign here puts the points in
        // ascending order.
        XG[i - 1] = xm - xl * z;
        XG[n - i] = xm + xl * z;
        WG[i - 1] = 2 * xl / ((1 - z * z) * pp * pp);
        WG[n - i] = WG[i - 1];
    }
}

}  // namespace planefe

namespace planefe {

void GAUSS_GRID(int npg, ElementRule& R) {
    R.npg = npg;
    GAUSS_LEGENDRE(-1.0, 1.0, R.XG, R.WG, npg);
    int p = 0;
    for (int i = 1; i <= npg; ++i)
        for (int j = 1; j <= npg; ++j, ++p) {
            R.XIP[p] = R.XG[i - 1];
            R.ETAP[p] = R.XG[j - 1];
            R.WP[p] = R.WG[j - 1] * R.WG[i - 1];
        }
    R.points = p;
}

}  // namespace planefe
