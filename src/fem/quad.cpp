/*
 * Integrates the four-node quadrilateral's stiffness, area and volume over the rule's points. At
 * each point QUAD_SHAPE fills the shape functions, the Jacobian turns their derivatives to x and
 * y, and BMAT, DBMAT and the point's records follow in that order, passing their results through
 * the work area W. DMAT must be set before QUAD_KE runs.
 */
#include "fem/quad.hpp"

#include <cmath>

#include "fem/isoparametric.hpp"
#include "fem/materials.hpp"
#include "fem/point_records.hpp"
#include "platform/fpe.hpp"

namespace planefe {

// The nodes run counterclockwise from (-1, -1), which makes detJ positive for a convex element
// numbered the same way.
void QUAD_SHAPE(double xi, double eta, ElementWork& W) {
    W.SHAPE(1, 1) = (1 - eta) * (1 - xi) * 0.25;
    W.SHAPE(2, 1) = (1 + xi) * (1 - eta) * 0.25;
    W.SHAPE(3, 1) = (1 + eta) * (1 + xi) * 0.25;
    W.SHAPE(4, 1) = (1 + eta) * (1 - xi) * 0.25;
    W.DSHAPE(1, 1) = -(1 - eta) * 0.25;
    W.DSHAPE(1, 2) = (1 - eta) * 0.25;
    W.DSHAPE(1, 3) = (1 + eta) * 0.25;
    W.DSHAPE(1, 4) = -(1 + eta) * 0.25;
    W.DSHAPE(2, 1) = -(1 - xi) * 0.25;
    W.DSHAPE(2, 2) = -(1 + xi) * 0.25;
    W.DSHAPE(2, 3) = (1 + xi) * 0.25;
    W.DSHAPE(2, 4) = (1 - xi) * 0.25;
}

ElementSizes QUAD_KE(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule& rule, ElementWork& W) {
    double pi = std::acos(-1.0);
    int type = mat.type;
    int nstr = nstr_of(type);
    double t = mat.THICK;
    if (type == PLANE_STRAIN) t = 1.0;
    const double* X = G.X;
    const double* Y = G.Y;
    double area = 0.0, volume = 0.0;
    Small<4, MAX_ELEMENT_DOF>& B = W.BMAT;
    const Small<4, 4>& D = W.DMAT;
    // The points in the rule's order: the xi index outer, the eta index inner.
    for (int p = 1; p <= rule.points; ++p) {
        double xi = rule.XIP[p - 1], eta = rule.ETAP[p - 1];
        QUAD_SHAPE(xi, eta, W);
        double r = 0.0;
        for (int k = 1; k <= 4; ++k) r = r + X[k] * W.SHAPE(k, 1);
        Jacobian J = jacobian(4, X, Y, W);
        double detJ = J.det();
        xy_derivatives(4, J, detJ, W);
        // strain_rows writes just the nonzero entries of rows 1 to 3, so the zeros between them
        // must be set here.
        for (double& b : B.a) b = 0.0;
        strain_rows(4, W);
        // The hoop divisions follow the operator's rows, and the products
        // of the stress operator follow the hoop divisions.
        fp_order(r);
        if (type == AXISYMMETRIC) {
            for (int k = 1; k <= 4; ++k) {
                B(4, 2 * k - 1) = W.SHAPE(k, 1) / r;
                B(4, 2 * k) = 0.0;
            }
            // The circumference at this point takes the place of the thickness, so t changes from
            // point to point.
            t = r * pi * 2;
        }
        fp_order(t);
        form_dbmat(W, nstr, 8);
        write_records(W, p, nstr, 8);
        // For a unit square and the 2 x 2 rule, detJ is 0.25 and the weights are 1, so area sums
        // to 1.
        double w = rule.WP[p - 1] * detJ;
        area = area + w;
        double wt = w * t;
        W.DVP[p - 1] = wt;
        volume = volume + wt;
        if (W.stiffness)
            for (int a = 1; a <= 8; ++a)
                for (int b = 1; b <= 8; ++b) {
                    double s = 0.0;
                    for (int k = 1; k <= nstr; ++k)
                        for (int l = 1; l <= nstr; ++l) s = s + B(k, a) * D(k, l) * B(l, b);
                    // Adds to KE without clearing it, so whatever it held on entry stays in the
                    // sum.
                    W.KE(a, b) = W.KE(a, b) + w * s * t;
                }
        fp_order();
    }
    ElementSizes S;
    S.AREA = area;
    S.VOLUME = volume;
    return S;
}

}  // namespace planefe
