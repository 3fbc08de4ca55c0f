#include "fem/quad.hpp"

#include <cmath>

#include "fem/materials.hpp"
#include "fem/point_records.hpp"
#include "platform/fpe.hpp"

namespace planefe {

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
        double J11 = 0.0, J12 = 0.0, J21 = 0.0, J22 = 0.0;
        for (int k = 1; k <= 4; ++k) J11 = J11 + W.DSHAPE(1, k) * X[k];
        for (int k = 1; k <= 4; ++k) J12 = J12 + W.DSHAPE(1, k) * Y[k];
        for (int k = 1; k <= 4; ++k) J21 = J21 + W.DSHAPE(2, k) * X[k];
        for (int k = 1; k <= 4; ++k) J22 = J22 + W.DSHAPE(2, k) * Y[k];
        double detJ = J22 * J11 - J12 * J21;
        double q = 1 / detJ;
        double G11 = J22 * q, G12 = -(J12 * q), G21 = -(J21 * q), G22 = J11 * q;
        for (int k = 1; k <= 4; ++k) {
            W.DSHAPEXY(1, k) = W.DSHAPE(1, k) * G11 + W.DSHAPE(2, k) * G12;
            W.DSHAPEXY(2, k) = W.DSHAPE(2, k) * G22 + W.DSHAPE(1, k) * G21;
        }
        for (double& b : B.a) b = 0.0;
        for (int k = 1; k <= 4; ++k) {
            B(1, 2 * k - 1) = W.DSHAPEXY(1, k);
            B(2, 2 * k) = W.DSHAPEXY(2, k);
            B(3, 2 * k - 1) = W.DSHAPEXY(2, k);
            B(3, 2 * k) = W.DSHAPEXY(1, k);
        }
        // The hoop divisions follow the operator's rows, and the products
        // of the stress operator follow the hoop divisions.
        fp_order(r);
        if (type == AXISYMMETRIC) {
            for (int k = 1; k <= 4; ++k) {
                B(4, 2 * k - 1) = W.SHAPE(k, 1) / r;
                B(4, 2 * k) = 0.0;
            }
            t = r * pi * 2;
        }
        fp_order(t);
        form_dbmat(W, nstr, 8);
        write_records(W, p, nstr, 8);
        double w = rule.WP[p - 1] * detJ;
        area = area + w;
        volume = volume + w * t;
        for (int a = 1; a <= 8; ++a)
            for (int b = 1; b <= 8; ++b) {
                double s = 0.0;
                for (int k = 1; k <= nstr; ++k)
                    for (int l = 1; l <= nstr; ++l) s = s + B(k, a) * D(k, l) * B(l, b);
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
