/*
 * Forms the matrices of a three-node triangle in closed form at a single point, since its in-plane
 * strain does not vary. The corner coordinates give the area and the strain operator B, form_dbmat
 * then needs DMAT already in the work area, and write_records keeps the point's rows for later
 * use. KE is formed last, and only when W.stiffness asks for it.
 */
#include "fem/triangle.hpp"

#include <cmath>

#include "fem/materials.hpp"
#include "fem/point_records.hpp"
#include "platform/fpe.hpp"

namespace planefe {

// Half the length of the cross product of two sides, from its three components. Corners (0,0,0),
// (4,0,0), (0,3,0) give Cz = 12 and an area of 6. The result is never negative, so the orientation
// is lost here.
double TRIANGLE_AREA(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3,
                     double Z3) {
    double Cz = X1 * Y2 + X2 * Y3 + X3 * Y1 - X3 * Y2 - X1 * Y3 - X2 * Y1;
    double Cx = Y1 * Z2 + Y2 * Z3 + Y3 * Z1 - Y3 * Z2 - Y1 * Z3 - Y2 * Z1;
    double Cy = X2 * Z1 + X3 * Z2 + X1 * Z3 - X2 * Z3 - X3 * Z1 - X1 * Z2;
    return 0.5 * std::sqrt(std::fabs(Cy * Cy + Cx * Cx + Cz * Cz));
}

ElementSizes TRIANGLE_KE(const ElementGeometry& G, const ElementMaterial& mat, ElementWork& W) {
    int type = mat.type;
    int nstr = nstr_of(type);
    double X1 = G.X[1], Y1 = G.Y[1], Z1 = G.Z[1];
    double X2 = G.X[2], Y2 = G.Y[2], Z2 = G.Z[2];
    double X3 = G.X[3], Y3 = G.Y[3], Z3 = G.Z[3];
    double xc = (X1 + X2 + X3) / 3;
    double yc = (Y1 + Y2 + Y3) / 3;
    double zc = (Z1 + Z2 + Z3) / 3;
    double A = TRIANGLE_AREA(X1, Y1, Z1, X2, Y2, Z2, X3, Y3, Z3);
    double A1 = TRIANGLE_AREA(xc, yc, zc, X2, Y2, Z2, X3, Y3, Z3);
    double A2 = TRIANGLE_AREA(xc, yc, zc, X1, Y1, Z1, X3, Y3, Z3);
    double A3 = TRIANGLE_AREA(xc, yc, zc, X1, Y1, Z1, X2, Y2, Z2);
    // The area coordinates of the centroid: a third each, apart from rounding.
    double L1 = A1 / A, L2 = A2 / A, L3 = A3 / A;
    // Only the hoop row uses the area coordinates: without this point their
    // divisions would be sunk into that branch, after the strain operator's.
    fp_order(L1, L2, L3, A, xc, X1, X2, X3, Y1, Y2, Y3);
    double pi = std::acos(-1.0);
    double t = mat.THICK;
    // Plane strain takes a unit thickness; an axisymmetric element takes the circumference at its
    // centroid, so xc = 2 gives about 12.57.
    if (type == PLANE_STRAIN) t = 1.0;
    if (type == AXISYMMETRIC) t = 2 * pi * xc;
    ElementSizes S;
    S.AREA = A;
    S.VOLUME = A * t;
    W.DVP[0] = S.VOLUME;

    Small<4, MAX_ELEMENT_DOF>& B = W.BMAT;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= 6; ++q) B(r, q) = 0.0;
    // Odd columns belong to x displacements, even ones to y. For corners (0,0), (4,0), (0,3) row 1
    // has -0.25, 0.25 and 0 in its odd columns; they sum to zero, so a rigid shift causes no
    // strain.
    B(1, 1) = (Y2 - Y3) / (A * 2);
    B(1, 3) = (Y3 - Y1) / (A * 2);
    B(1, 5) = (Y1 - Y2) / (A * 2);
    B(2, 2) = (X3 - X2) / (A * 2);
    B(2, 4) = (X1 - X3) / (A * 2);
    B(2, 6) = (X2 - X1) / (A * 2);
    B(3, 1) = (X3 - X2) / (A * 2);
    B(3, 2) = (Y2 - Y3) / (A * 2);
    B(3, 3) = (X1 - X3) / (A * 2);
    B(3, 4) = (Y3 - Y1) / (A * 2);
    B(3, 5) = (X2 - X1) / (A * 2);
    B(3, 6) = (Y1 - Y2) / (A * 2);
    fp_order(L1, L2, L3, xc);
    if (type == AXISYMMETRIC) {
        // Hoop strain is the radial displacement over the radius, so the y columns keep the zeros
        // set above.
        B(4, 1) = L1 / xc;
        B(4, 3) = L2 / xc;
        B(4, 5) = L3 / xc;
    }
    fp_order();
    form_dbmat(W, nstr, 6);
    write_records(W, 1, nstr, 6);
    if (W.stiffness)
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) {
                // B' DBMAT is the same all over the element as formed here, so multiplying by area
                // and thickness replaces an integration loop.
                double s = 0.0;
                for (int k = 1; k <= nstr; ++k) s = s + B(k, i) * W.DBMAT(k, j);
                W.KE(i, j) = A * s * t;
            }
    return S;
}

// Corners (0,0), (0,3), (4,0) give cz = -12 and true; corners on one line give zero and count as
// not clockwise.
bool TRIANGLE_CLOCKWISE(const ElementGeometry& G) {
    double X1 = G.X[1], Y1 = G.Y[1], X2 = G.X[2], Y2 = G.Y[2], X3 = G.X[3], Y3 = G.Y[3];
    // The orientation in the x-y plane, from the expanded cross product of TRIANGLE_AREA.
    double cz = X1 * Y2 + X2 * Y3 + X3 * Y1 - X3 * Y2 - X1 * Y3 - X2 * Y1;
    return cz < 0.0;
}

}  // namespace planefe
