#include "fem/quadratic.hpp"

#include <cmath>

#include "fem/isoparametric.hpp"
#include "fem/materials.hpp"
#include "fem/point_records.hpp"
#include "platform/fpe.hpp"

namespace planefe {
namespace {

// The natural coordinates of the quadrilaterals' nodes 1..9.
constexpr double XI_NODE[10] = {0, -1, 1, 1, -1, 0, 1, 0, -1, 0};
constexpr double ETA_NODE[10] = {0, -1, -1, 1, 1, -1, 0, 1, 0, 0};

}  // namespace

void QUAD8_SHAPE(double xi, double eta, ElementWork& W) {
    for (int k = 1; k <= 4; ++k) {
        double a = XI_NODE[k], b = ETA_NODE[k];
        double s = 1 + xi * a, u = 1 + eta * b;
        W.SHAPE(k, 1) = s * u * (xi * a + eta * b - 1) * 0.25;
        W.DSHAPE(1, k) = a * u * (2 * xi * a + eta * b) * 0.25;
        W.DSHAPE(2, k) = b * s * (xi * a + 2 * eta * b) * 0.25;
    }
    for (int k = 5; k <= 7; k += 2) {  // on eta = -1 and eta = 1
        double b = ETA_NODE[k], u = 1 + eta * b;
        W.SHAPE(k, 1) = (1 - xi * xi) * u * 0.5;
        W.DSHAPE(1, k) = -(xi * u);
        W.DSHAPE(2, k) = b * (1 - xi * xi) * 0.5;
    }
    for (int k = 6; k <= 8; k += 2) {  // on xi = 1 and xi = -1
        double a = XI_NODE[k], s = 1 + xi * a;
        W.SHAPE(k, 1) = s * (1 - eta * eta) * 0.5;
        W.DSHAPE(1, k) = a * (1 - eta * eta) * 0.5;
        W.DSHAPE(2, k) = -(eta * s);
    }
}

namespace {

// The one-dimensional quadratic Lagrange functions at -1, 0 and 1, and
// their derivatives.
void lagrange3(double s, double l[4], double d[4]) {
    l[1] = s * (s - 1) * 0.5;
    l[2] = 1 - s * s;
    l[3] = s * (s + 1) * 0.5;
    d[1] = s - 0.5;
    d[2] = -(2 * s);
    d[3] = s + 0.5;
}

}  // namespace

void QUAD9_SHAPE(double xi, double eta, ElementWork& W) {
    // The 1-D function of each node along xi and along eta: 1 at -1, 2 at 0, 3 at 1.
    static constexpr int I[10] = {0, 1, 3, 3, 1, 2, 3, 2, 1, 2};
    static constexpr int J[10] = {0, 1, 1, 3, 3, 1, 2, 3, 2, 2};
    double lx[4], dx[4], ly[4], dy[4];
    lagrange3(xi, lx, dx);
    lagrange3(eta, ly, dy);
    for (int k = 1; k <= 9; ++k) {
        W.SHAPE(k, 1) = lx[I[k]] * ly[J[k]];
        W.DSHAPE(1, k) = dx[I[k]] * ly[J[k]];
        W.DSHAPE(2, k) = lx[I[k]] * dy[J[k]];
    }
}

void TRIANGLE6_SHAPE(double xi, double eta, ElementWork& W) {
    double L1 = 1 - xi - eta, L2 = xi, L3 = eta;
    W.SHAPE(1, 1) = L1 * (2 * L1 - 1);
    W.SHAPE(2, 1) = L2 * (2 * L2 - 1);
    W.SHAPE(3, 1) = L3 * (2 * L3 - 1);
    W.SHAPE(4, 1) = 4 * L1 * L2;
    W.SHAPE(5, 1) = 4 * L2 * L3;
    W.SHAPE(6, 1) = 4 * L3 * L1;
    W.DSHAPE(1, 1) = 1 - 4 * L1;
    W.DSHAPE(2, 1) = 1 - 4 * L1;
    W.DSHAPE(1, 2) = 4 * L2 - 1;
    W.DSHAPE(2, 2) = 0.0;
    W.DSHAPE(1, 3) = 0.0;
    W.DSHAPE(2, 3) = 4 * L3 - 1;
    W.DSHAPE(1, 4) = 4 * (L1 - L2);
    W.DSHAPE(2, 4) = -(4 * L2);
    W.DSHAPE(1, 5) = 4 * L3;
    W.DSHAPE(2, 5) = 4 * L2;
    W.DSHAPE(1, 6) = -(4 * L3);
    W.DSHAPE(2, 6) = 4 * (L1 - L3);
}

void TRIANGLE6_RULE(ElementRule& R) {
    // The six-point rule of degree 4, its points inside the element:
    // three near the corners (area coordinate 1 - 2b at their corner),
    // three near the mid-sides (a, a at the ends of their side). It
    // integrates the stiffness of a straight-sided element in plane
    // stress or strain exactly (degree 2), and the terms of a constant
    // stress exactly in axisymmetry and on curved edges too (degree 4),
    // so that the patch test holds there as well; no point lies on an
    // axis of symmetry.
    const double a = 0.4459484909159649, a2 = 0.10810301816807023;  // a, 1 - 2a
    const double b = 0.09157621350977074, b2 = 0.8168475729804585;  // b, 1 - 2b
    const double wa = 0.11169079483900574, wb = 0.054975871827660935;  // over the area 1/2
    const double xi[6] = {b, b2, b, a, a, a2}, eta[6] = {b, b, b2, a2, a, a};
    R.points = 6;
    for (int p = 0; p < 6; ++p) {
        R.XIP[p] = xi[p];
        R.ETAP[p] = eta[p];
        R.WP[p] = p < 3 ? wb : wa;
    }
}

ElementSizes QUADRATIC_KE(const ElementGeometry& G, const ElementMaterial& mat, const ElementRule& rule,
                          ShapeFunctions shape, ElementWork& W) {
    double pi = std::acos(-1.0);
    int type = mat.type;
    int nstr = nstr_of(type);
    double t = mat.THICK;
    if (type == PLANE_STRAIN) t = 1.0;
    int nn = G.nodes;
    int nedof = 2 * nn;
    const double* X = G.X;
    const double* Y = G.Y;
    double share[MAX_ELEMENT_NODES + 1] = {};
    double area = 0.0, volume = 0.0;
    Small<4, MAX_ELEMENT_DOF>& B = W.BMAT;
    for (int p = 1; p <= rule.points; ++p) {
        shape(rule.XIP[p - 1], rule.ETAP[p - 1], W);
        double r = 0.0;
        for (int k = 1; k <= nn; ++k) r = r + X[k] * W.SHAPE(k, 1);
        Jacobian J = jacobian(nn, X, Y, W);
        double detJ = J.det();
        xy_derivatives(nn, J, detJ, W);
        for (int k = 1; k <= 4; ++k)
            for (int c = 1; c <= nedof; ++c) B(k, c) = 0.0;
        strain_rows(nn, W);
        // As in the four-node element: the hoop divisions follow the
        // operator's rows, the stress operator follows the hoop divisions.
        fp_order(r);
        if (type == AXISYMMETRIC) {
            for (int k = 1; k <= nn; ++k) B(4, 2 * k - 1) = W.SHAPE(k, 1) / r;
            t = r * pi * 2;
        }
        fp_order(t);
        form_dbmat(W, nstr, nedof);
        write_records(W, p, nstr, nedof);
        double w = rule.WP[p - 1] * detJ;
        double wt = w * t;
        W.DVP[p - 1] = wt;
        area = area + w;
        volume = volume + wt;
        for (int k = 1; k <= nn; ++k) share[k] = share[k] + wt * W.SHAPE(k, 1);
        if (W.stiffness)
            for (int a = 1; a <= nedof; ++a)
                for (int b = 1; b <= nedof; ++b) {
                    double s = 0.0;
                    for (int k = 1; k <= nstr; ++k) s = s + B(k, a) * W.DBMAT(k, b);
                    W.KE(a, b) = W.KE(a, b) + w * s * t;
                }
        fp_order();
    }
    ElementSizes S;
    S.AREA = area;
    S.VOLUME = volume;
    for (int k = 1; k <= nn; ++k) S.VSHARE[k] = share[k];
    return S;
}

}  // namespace planefe
