/*
 * Builds element stiffness matrices for three-node triangles and four-node quadrilaterals, with
 * the strain operator B and stress operator DB at each integration point. All routines share
 * scratch arrays inside the Model, so one Model can serve one element at a time. MATERIAL_D must
 * fill DMAT for the element's material before TRIANGLE_KE or QUAD_KE runs, since both only read
 * it. Each then forms BMAT, multiplies it into DBMAT, appends both to the streams and integrates
 * KE. The streams carry no element number here, so a reader depends on the order of the calls.
 */
#include "elements.hpp"

#include <cmath>

#include "fpe.hpp"

namespace planefe {

// Fills DMAT from E and nu of material m, first as ratios and then scaled by the common factor f.
// Type 2 is plane strain, 3 is axisymmetric with a fourth hoop row, and any other code falls to
// plane stress. Types 2 and 3 divide by 1 - 2 nu, so nu must stay below 0.5 there.
void MATERIAL_D(Model& M, int m) {
    int t = M.ANTYPE(m);
    double E = M.PROPS(1, m);
    double nu = M.PROPS(2, m);
    Small<4, 4>& D = M.DMAT;
    int nb = 3;
    double f = 0.0;
    if (t == 2) {
        D(1, 1) = 1 - nu, D(1, 2) = nu, D(1, 3) = 0;
        D(2, 1) = nu, D(2, 2) = 1 - nu, D(2, 3) = 0;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - 2 * nu) / 2;
        f = E / ((1 - 2 * nu) * (1 + nu));
    } else if (t == 3) {
        double a = nu / (1 - nu);
        D(1, 1) = 1, D(1, 2) = a, D(1, 3) = 0, D(1, 4) = a;
        D(2, 1) = a, D(2, 2) = 1, D(2, 3) = 0, D(2, 4) = a;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - 2 * nu) / (2 * (1 - nu)), D(3, 4) = 0;
        D(4, 1) = a, D(4, 2) = a, D(4, 3) = 0, D(4, 4) = 1;
        // The scaled shear term is E / (2 (1 + nu)) in all three branches, a handy check after an
        // edit: with nu = 0.3, f is 1.346 E here and D(3, 3) is 0.2857 f = 0.385 E.
        f = (1 - nu) * E / ((1 - 2 * nu) * (1 + nu));
        nb = 4;
    } else {
        D(1, 1) = 1, D(1, 2) = nu, D(1, 3) = 0;
        D(2, 1) = nu, D(2, 2) = 1, D(2, 3) = 0;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - nu) / 2;
        f = E / (1 - nu * nu);
    }
    // With nb = 3 the fourth row and column keep what an earlier material left, so readers must
    // stop at the element's own row count.
    for (int i = 1; i <= nb; ++i)
        for (int j = 1; j <= nb; ++j) D(i, j) = D(i, j) * f;
}

// Half the length of the cross product of two edges, expanded into coordinates. For (0,0,0),
// (4,0,0), (0,3,0) Cz is 12 and the area 6. The root drops the sign, so the result says nothing
// about the numbering direction.
double TRIANGLE_AREA(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3,
                     double Z3) {
    double Cz = X1 * Y2 + X2 * Y3 + X3 * Y1 - X3 * Y2 - X1 * Y3 - X2 * Y1;
    double Cx = Y1 * Z2 + Y2 * Z3 + Y3 * Z1 - Y3 * Z2 - Y1 * Z3 - Y2 * Z1;
    double Cy = X2 * Z1 + X3 * Z2 + X1 * Z3 - X2 * Z3 - X3 * Z1 - X1 * Z2;
    return 0.5 * std::sqrt(std::fabs(Cy * Cy + Cx * Cx + Cz * Cz));
}

namespace {

// Writes rows 1..nstr, columns 1..nedof of BMAT and DBMAT, row by row.
void write_records(Model& M, int nstr, int nedof) {
    // Room for the largest record, 4 rows by 8 columns.
    double rec[32];
    int k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) rec[k++] = M.BMAT(r, q);
    M.BSTREAM.write(rec, static_cast<std::size_t>(k));
    k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) rec[k++] = M.DBMAT(r, q);
    M.DBSTREAM.write(rec, static_cast<std::size_t>(k));
}

// DBMAT = DMAT x BMAT over rows 1..nstr, columns 1..nedof.
void form_dbmat(Model& M, int nstr, int nedof) {
    for (int i = 1; i <= nstr; ++i)
        for (int j = 1; j <= nedof; ++j) {
            double s = 0.0;
            for (int k = 1; k <= nstr; ++k) s = s + M.DMAT(i, k) * M.BMAT(k, j);
            M.DBMAT(i, j) = s;
        }
}

}  // namespace

// Stiffness of the constant-strain triangle from a single point at its centroid; returns true when
// the nodes run clockwise in x-y. KE is overwritten, so it needs no clearing first. The area must
// not be zero, as it divides both the area coordinates and B.
bool TRIANGLE_KE(Model& M, int e) {
    int m = M.ELMAT(e);
    int type = M.ANTYPE(m);
    int nstr = nstr_of(type);
    int n1 = M.CONNEC(1, e), n2 = M.CONNEC(2, e), n3 = M.CONNEC(3, e);
    double X1 = M.COORD(1, n1), Y1 = M.COORD(2, n1), Z1 = M.COORD(3, n1);
    double X2 = M.COORD(1, n2), Y2 = M.COORD(2, n2), Z2 = M.COORD(3, n2);
    double X3 = M.COORD(1, n3), Y3 = M.COORD(2, n3), Z3 = M.COORD(3, n3);
    double xc = (X1 + X2 + X3) / 3;
    double yc = (Y1 + Y2 + Y3) / 3;
    double zc = (Z1 + Z2 + Z3) / 3;
    double A = TRIANGLE_AREA(X1, Y1, Z1, X2, Y2, Z2, X3, Y3, Z3);
    // Each sub-area replaces one corner by the centroid, so A1 lies opposite node 1 and A1 / A is
    // node 1's area coordinate, 1/3 up to rounding.
    double A1 = TRIANGLE_AREA(xc, yc, zc, X2, Y2, Z2, X3, Y3, Z3);
    double A2 = TRIANGLE_AREA(xc, yc, zc, X1, Y1, Z1, X3, Y3, Z3);
    double A3 = TRIANGLE_AREA(xc, yc, zc, X1, Y1, Z1, X2, Y2, Z2);
    double L1 = A1 / A, L2 = A2 / A, L3 = A3 / A;
    // Only the hoop row uses the area coordinates: without this point their
    // divisions would be sunk into that branch, after the strain operator's.
    fp_order(L1, L2, L3, A, xc, X1, X2, X3, Y1, Y2, Y3);
    double pi = std::acos(-1.0);
    double t = M.PROPS(4, m);
    if (type == 2) t = 1.0;
    // In axisymmetry the thickness is the circumference at the centroid radius, which makes VOLUME
    // that of the ring.
    if (type == 3) t = 2 * pi * xc;
    M.AREA(e) = A;
    M.VOLUME(e) = A * t;

    Small<4, 8>& B = M.BMAT;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= 6; ++q) B(r, q) = 0.0;
    // The numerators carry the sign of the numbering but A does not, so a clockwise triangle gets
    // these three rows negated. Without a hoop row KE is unchanged by that, because B enters it
    // twice.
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
    if (type == 3) {
        // Hoop strain is radial displacement over radius, hence entries in the odd columns only;
        // xc must not be zero.
        B(4, 1) = L1 / xc;
        B(4, 3) = L2 / xc;
        B(4, 5) = L3 / xc;
    }
    fp_order();
    form_dbmat(M, nstr, 6);
    write_records(M, nstr, 6);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            double s = 0.0;
            for (int k = 1; k <= nstr; ++k) s = s + B(k, i) * M.DBMAT(k, j);
            M.KE(i, j) = A * s * t;
        }
    // The orientation in the x-y plane, from the same expanded cross product.
    double cz = X1 * Y2 + X2 * Y3 + X3 * Y1 - X3 * Y2 - X1 * Y3 - X2 * Y1;
    return cz < 0.0;
}

// Gauss-Legendre points and weights on x1 to x2, found by Newton iteration on the Legendre
// polynomial of degree n. Roots are symmetric, so half are solved and mirrored, giving XG in
// ascending order when x1 < x2. For n = 2 on -1 to 1 the guess 0.588 converges to 0.577, with both
// weights 1.
void GAUSS_LEGENDRE(double x1, double x2, double* XG, double* WG, int n) {
    double pi = std::acos(-1.0);
    int m = (n + 1) / 2;
    double xm = (x2 + x1) * 0.5;
    double xl = (x2 - x1) * 0.5;
    double dn = n;
    for (int i = 1; i <= m; ++i) {
        double z = std::cos(pi * (i - 0.25) / (dn + 0.5));
        double z1 = 0.0, pp = 0.0;
        do {
            double p1 = 1.0, p2 = 0.0, p3 = 0.0;
            // The three-term recurrence leaves the polynomial of degree n in p1 and that of degree
            // n - 1 in p2, which the derivative pp needs.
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
        XG[i - 1] = xm - xl * z;
        // For odd n the last pass has i - 1 equal to n - i, and both writes land on the middle
        // point.
        XG[n - i] = xm + xl * z;
        WG[i - 1] = 2 * xl / ((1 - z * z) * pp * pp);
        WG[n - i] = WG[i - 1];
    }
}

// Bilinear shape functions for nodes at (-1,-1), (1,-1), (1,1), (-1,1), in that order. DSHAPE row
// 1 holds the xi derivatives, row 2 the eta derivatives.
void QUAD_SHAPE(Model& M, double xi, double eta) {
    M.SHAPE(1, 1) = (1 - eta) * (1 - xi) * 0.25;
    M.SHAPE(2, 1) = (1 + xi) * (1 - eta) * 0.25;
    M.SHAPE(3, 1) = (1 + eta) * (1 + xi) * 0.25;
    M.SHAPE(4, 1) = (1 + eta) * (1 - xi) * 0.25;
    M.DSHAPE(1, 1) = -(1 - eta) * 0.25;
    M.DSHAPE(1, 2) = (1 - eta) * 0.25;
    M.DSHAPE(1, 3) = (1 + eta) * 0.25;
    M.DSHAPE(1, 4) = -(1 + eta) * 0.25;
    M.DSHAPE(2, 1) = -(1 - xi) * 0.25;
    M.DSHAPE(2, 2) = -(1 + xi) * 0.25;
    M.DSHAPE(2, 3) = (1 + xi) * 0.25;
    M.DSHAPE(2, 4) = (1 - xi) * 0.25;
}

// Integrates the quadrilateral over an n by n Gauss grid, xi in the outer loop and eta in the
// inner, writing one record pair per point. KE is added to, so the caller must clear it
// beforehand.
bool QUAD_KE(Model& M, int e) {
    double pi = std::acos(-1.0);
    int m = M.ELMAT(e);
    int type = M.ANTYPE(m);
    int nstr = nstr_of(type);
    double t = M.PROPS(4, m);
    if (type == 2) t = 1.0;
    double X[5], Y[5];
    for (int k = 1; k <= 4; ++k) {
        X[k] = M.COORD(1, M.CONNEC(k, e));
        Y[k] = M.COORD(2, M.CONNEC(k, e));
    }
    int n = M.NPGAUSS(e);
    GAUSS_LEGENDRE(-1.0, 1.0, M.XG, M.WG, n);
    double area = 0.0, volume = 0.0;
    bool folded = false;
    Small<4, 8>& B = M.BMAT;
    const Small<4, 4>& D = M.DMAT;
    for (int i = 1; i <= n; ++i) {
        double xi = M.XG[i - 1];
        for (int j = 1; j <= n; ++j) {
            double eta = M.XG[j - 1];
            QUAD_SHAPE(M, xi, eta);
            double r = 0.0;
            for (int k = 1; k <= 4; ++k) r = r + X[k] * M.SHAPE(k, 1);
            double J11 = 0.0, J12 = 0.0, J21 = 0.0, J22 = 0.0;
            for (int k = 1; k <= 4; ++k) J11 = J11 + M.DSHAPE(1, k) * X[k];
            for (int k = 1; k <= 4; ++k) J12 = J12 + M.DSHAPE(1, k) * Y[k];
            for (int k = 1; k <= 4; ++k) J21 = J21 + M.DSHAPE(2, k) * X[k];
            for (int k = 1; k <= 4; ++k) J22 = J22 + M.DSHAPE(2, k) * Y[k];
            double detJ = J22 * J11 - J12 * J21;
            // The negated test also catches a NaN. A folded element is still integrated to the end
            // and only reported through the return value.
            if (!(detJ > 0.0)) folded = true;
            double q = 1 / detJ;
            // The inverse Jacobian, which turns natural derivatives into x and y derivatives.
            double G11 = J22 * q, G12 = -(J12 * q), G21 = -(J21 * q), G22 = J11 * q;
            for (int k = 1; k <= 4; ++k) {
                M.DSHAPEXY(1, k) = M.DSHAPE(1, k) * G11 + M.DSHAPE(2, k) * G12;
                M.DSHAPEXY(2, k) = M.DSHAPE(2, k) * G22 + M.DSHAPE(1, k) * G21;
            }
            for (double& b : B.a) b = 0.0;
            for (int k = 1; k <= 4; ++k) {
                B(1, 2 * k - 1) = M.DSHAPEXY(1, k);
                B(2, 2 * k) = M.DSHAPEXY(2, k);
                B(3, 2 * k - 1) = M.DSHAPEXY(2, k);
                B(3, 2 * k) = M.DSHAPEXY(1, k);
            }
            // The hoop divisions follow the operator's rows, and the products
            // of the stress operator follow the hoop divisions.
            fp_order(r);
            if (type == 3) {
                for (int k = 1; k <= 4; ++k) {
                    B(4, 2 * k - 1) = M.SHAPE(k, 1) / r;
                    B(4, 2 * k) = 0.0;
                }
                t = r * pi * 2;
            }
            fp_order(t);
            form_dbmat(M, nstr, 8);
            write_records(M, nstr, 8);
            // Weights times det J give the point's share of the area: a 4 by 2 rectangle has det J
            // = 2, and with n = 2 its four unit weights sum to 8.
            double w = M.WG[j - 1] * M.WG[i - 1] * detJ;
            area = area + w;
            volume = volume + w * t;
            for (int a = 1; a <= 8; ++a)
                for (int b = 1; b <= 8; ++b) {
                    double s = 0.0;
                    for (int k = 1; k <= nstr; ++k)
                        for (int l = 1; l <= nstr; ++l) s = s + B(k, a) * D(k, l) * B(l, b);
                    M.KE(a, b) = M.KE(a, b) + w * s * t;
                }
            fp_order();
        }
    }
    M.AREA(e) = area;
    M.VOLUME(e) = volume;
    return folded;
}

}  // namespace planefe
