// The Gauss-Legendre rule.
#pragma once

namespace planefe {

// Points and weights of the n-point rule on x1..x2 into XG(1..n), WG(1..n).
void GAUSS_LEGENDRE(double x1, double x2, double* XG, double* WG, int n);

}  // namespace planefe
