#include "fem/quad.hpp"

#include <cmath>

#include "fem/gauss.hpp"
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

bool QUAD_KE(const Model& M, int e, ElementWork& W, Results& R) {
    double pi = std::acos(-1.0);
    int m = M.ELMAT(e);
    int type = M.ANTYPE(m);
    int nstr = nstr_of(type);
    double t = M.THICK(m);
    if (type == PLANE_STRAIN) t = 1.0;
    double X[5], Y[5];
    for (int k = 1; k <= 4; ++k) {
        X[k] = M.COORD(1, M.CONNEC(k, e));
        Y[k] = M.COORD(2, M.CONNEC(k, e));
    }
    int n = M.NPGAUSS(e);
    GAUSS_LEGENDRE(-1.0, 1.0, W.XG, W.WG, n);
    double area = 0.0, volume = 0.0;
    bool folded = false;
    Small<4, MAX_ELEMENT_DOF>& B = W.BMAT;
    const Small<4, 4>& D = W.DMAT;
    for (int i = 1; i <= n; ++i) {
        double xi = W.XG[i - 1];
        for (int j = 1; j <= n; ++j) {
            double eta = W.XG[j - 1];
            QUAD_SHAPE(xi, eta, W);
            double r = 0.0;
            for (int k = 1; k <= 4; ++k) r = r + X[k] * W.SHAPE(k, 1);
            double J11 = 0.0, J12 = 0.0, J21 = 0.0, J22 = 0.0;
            for (int k = 1; k <= 4; ++k) J11 = J11 + W.DSHAPE(1, k) * X[k];
            for (int k = 1; k <= 4; ++k) J12 = J12 + W.DSHAPE(1, k) * Y[k];
            for (int k = 1; k <= 4; ++k) J21 = J21 + W.DSHAPE(2, k) * X[k];
            for (int k = 1; k <= 4; ++k) J22 = J22 + W.DSHAPE(2, k) * Y[k];
            double detJ = J22 * J11 - J12 * J21;
            if (!(detJ > 0.0)) folded = true;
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
            write_records(W, R, (i - 1) * n + j, nstr, 8);
            double w = W.WG[j - 1] * W.WG[i - 1] * detJ;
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
    }
    R.AREA(e) = area;
    R.VOLUME(e) = volume;
    return folded;
}

}  // namespace planefe
