// The Gauss-Legendre rule.
#pragma once

#include "fem/element.hpp"

namespace planefe {

// Points and weights of the n-point rule on x1..x2 into XG(1..n), WG(1..n).
void GAUSS_LEGENDRE(double x1, double x2, double* XG, double* WG, int n);

// The npg x npg grid of the quadrilaterals: the rule on -1..1 per direction
// into XG and WG, the points with the xi index outer and the eta index inner,
// each weight the product of the eta weight and the xi weight. No point for
// npg <= 0; npg is at most 4 (MAXGP points).
void GAUSS_GRID(int npg, ElementRule& R);

}  // namespace planefe
