// What the isoparametric elements (the quadrilaterals and the quadratic
// elements) do alike at an integration point once its shape functions are in
// the work area: the Jacobian, the shape functions' derivatives in x and y,
// and rows 1 to 3 of the strain operator. The folded-element check forms
// det J the same way.
#pragma once

#include "fem/work_area.hpp"

namespace planefe {

struct Jacobian {
    double J11 = 0.0, J12 = 0.0, J21 = 0.0, J22 = 0.0;
    double det() const { return J22 * J11 - J12 * J21; }
};

// The Jacobian of the element of nn nodes at X, Y (1-based) from DSHAPE,
// each sum over the nodes in their order.
inline Jacobian jacobian(int nn, const double* X, const double* Y, const ElementWork& W) {
    Jacobian J;
    for (int k = 1; k <= nn; ++k) J.J11 = J.J11 + W.DSHAPE(1, k) * X[k];
    for (int k = 1; k <= nn; ++k) J.J12 = J.J12 + W.DSHAPE(1, k) * Y[k];
    for (int k = 1; k <= nn; ++k) J.J21 = J.J21 + W.DSHAPE(2, k) * X[k];
    for (int k = 1; k <= nn; ++k) J.J22 = J.J22 + W.DSHAPE(2, k) * Y[k];
    return J;
}

// DSHAPEXY from DSHAPE through the inverse of the Jacobian J, of determinant detJ.
inline void xy_derivatives(int nn, const Jacobian& J, double detJ, ElementWork& W) {
    double q = 1 / detJ;
    double G11 = J.J22 * q, G12 = -(J.J12 * q), G21 = -(J.J21 * q), G22 = J.J11 * q;
    for (int k = 1; k <= nn; ++k) {
        W.DSHAPEXY(1, k) = W.DSHAPE(1, k) * G11 + W.DSHAPE(2, k) * G12;
        W.DSHAPEXY(2, k) = W.DSHAPE(2, k) * G22 + W.DSHAPE(1, k) * G21;
    }
}

// Rows 1 to 3 of BMAT (the strains x, y, xy) from DSHAPEXY; the entries they
// leave are left as they are.
inline void strain_rows(int nn, ElementWork& W) {
    for (int k = 1; k <= nn; ++k) {
        W.BMAT(1, 2 * k - 1) = W.DSHAPEXY(1, k);
        W.BMAT(2, 2 * k) = W.DSHAPEXY(2, k);
        W.BMAT(3, 2 * k - 1) = W.DSHAPEXY(2, k);
        W.BMAT(3, 2 * k) = W.DSHAPEXY(1, k);
    }
}

}  // namespace planefe
