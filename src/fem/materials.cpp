/*
 * Fills the elasticity matrix DMAT and supplies the thermal strain and the out-of-plane component
 * that go with it. ELEMENT_D sends an element to ORTHO_D when its material carries orthotropic
 * constants and to MATERIAL_D otherwise, and THERMAL_STRAIN branches on the same pointer. The
 * orthotropic routines take their cosine and sine from axis_angle, so they must keep one sense of
 * rotation. material_findings stands apart: it reads the model and returns messages without
 * touching the work area.
 */
#include "fem/materials.hpp"

#include <charconv>
#include <cmath>

namespace planefe {

// Writes just the leading 3 x 3 block, or 4 x 4 in axisymmetry; other entries keep their old
// values. With E = 1 and nu = 0.25, plane strain has f = 1.6, so D(1, 1) = 1.2 and D(1, 2) = D(3,
// 3) = 0.4.
void MATERIAL_D(int t, double E, double nu, ElementWork& W) {
    Small<4, 4>& D = W.DMAT;
    int nb = 3;
    double f = 0.0;
    if (t == PLANE_STRAIN) {
        D(1, 1) = 1 - nu, D(1, 2) = nu, D(1, 3) = 0;
        D(2, 1) = nu, D(2, 2) = 1 - nu, D(2, 3) = 0;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - 2 * nu) / 2;
        f = E / ((1 - 2 * nu) * (1 + nu));
    } else if (t == AXISYMMETRIC) {
        double a = nu / (1 - nu);
        D(1, 1) = 1, D(1, 2) = a, D(1, 3) = 0, D(1, 4) = a;
        D(2, 1) = a, D(2, 2) = 1, D(2, 3) = 0, D(2, 4) = a;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - 2 * nu) / (2 * (1 - nu)), D(3, 4) = 0;
        D(4, 1) = a, D(4, 2) = a, D(4, 3) = 0, D(4, 4) = 1;
        // The factor 1 - nu divided out of the matrix returns here, so the in-plane block equals
        // that of plane strain.
        f = (1 - nu) * E / ((1 - 2 * nu) * (1 + nu));
        nb = 4;
    } else {
        D(1, 1) = 1, D(1, 2) = nu, D(1, 3) = 0;
        D(2, 1) = nu, D(2, 2) = 1, D(2, 3) = 0;
        D(3, 1) = 0, D(3, 2) = 0, D(3, 3) = (1 - nu) / 2;
        f = E / (1 - nu * nu);
    }
    for (int i = 1; i <= nb; ++i)
        for (int j = 1; j <= nb; ++j) D(i, j) = D(i, j) * f;
}

namespace {

// The shortest text that reads back as the same double.
std::string shortest(double v) {
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room.
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Cosine and sine of the angle of axis 1 from x, given in degrees.
void axis_angle(const Orthotropic& o, double& c, double& s) {
    double t = o.ANGLE * (std::acos(-1.0) / 180.0);
    c = std::cos(t);
    s = std::sin(t);
}

// The inverse of a symmetric positive definite 3 x 3 matrix (the reader
// checked the compliances).
void invert3(const double a[3][3], double r[3][3]) {
    // Cofactors of the first row, used both for the determinant and for the first column of the
    // inverse.
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    r[0][0] = c00 / det;
    r[1][0] = c01 / det;
    r[2][0] = c02 / det;
    r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
}

}  // namespace

std::vector<std::string> material_findings(const Model& M, int m) {
    std::vector<std::string> found;
    int t = M.ANTYPE(m);
    double E = M.E(m), nu = M.NU(m);
    // An orthotropic material's constants replace E and NU (the reader has
    // checked them).
    bool isotropic = !M.orthotropic(m);
    std::string NU = "NU = " + shortest(nu);
    const char* type = t == PLANE_STRAIN ? "plane strain" : t == AXISYMMETRIC ? "axisymmetry" : "plane stress";
    auto zero = [&](const char* term) { found.push_back(NU + " divides by zero in " + type + " (" + term + " = 0)"); };
    if (isotropic) {
        // The denominators as MATERIAL_D forms them.
        if (t == PLANE_STRAIN || t == AXISYMMETRIC) {
            if (t == AXISYMMETRIC && 1 - nu == 0) zero("1 - NU");
            if (1 - 2 * nu == 0) zero("1 - 2 NU");
            if (1 + nu == 0) zero("1 + NU");
        } else if (1 - nu * nu == 0) {
            zero("1 - NU^2");
        }
        // A ratio that divides by zero is named as such, not again for its range.
        if (found.empty()) {
            // The first matching branch wins: NU = 0.6 is reported as above 0.5 in plane strain,
            // but falls through to the milder last message in plane stress.
            if (nu < -1)
                found.push_back(NU + " is below -1: the material matrix is not positive");
            else if (t != PLANE_STRAIN && t != AXISYMMETRIC && nu > 1)
                found.push_back(NU + " is above 1: the material matrix is not positive");
            else if ((t == PLANE_STRAIN || t == AXISYMMETRIC) && nu > 0.5)
                found.push_back(NU + " is above 0.5: in " + type + " the material matrix is not positive");
            else if (nu >= 0.5)
                found.push_back(NU + " is 0.5 or more, as no compressible solid's is");
        }
        if (E == 0)
            found.push_back("E = 0 gives its elements no stiffness");
        else if (E < 0)
            found.push_back("E = " + shortest(E) + " gives its elements a negative stiffness");
    }
    // Thickness matters in plane stress alone; QUAD_KE replaces it by 1 in plane strain and by the
    // circumference in axisymmetry.
    if (t != PLANE_STRAIN && t != AXISYMMETRIC) {
        double h = M.THICK(m);
        if (h == 0)
            found.push_back("THICK = 0 gives its elements no stiffness");
        else if (h < 0)
            found.push_back("THICK = " + shortest(h) + " gives its elements a negative stiffness");
    }
    if (M.DENS(m) < 0) found.push_back("DENS = " + shortest(M.DENS(m)) + " is negative: its weight acts against the acceleration");
    return found;
}

void ORTHO_D(int t, const Orthotropic& o, ElementWork& W) {
    // The material's own matrix, components 1, 2, 12 and 3 in the order of
    // DMAT (the shear third, the out-of-plane fourth).
    double Dm[4][4] = {};
    double S[3][3] = {{1.0 / o.E1, -o.NU12 / o.E1, -o.NU13 / o.E1},
                      {-o.NU12 / o.E1, 1.0 / o.E2, -o.NU23 / o.E2},
                      {-o.NU13 / o.E1, -o.NU23 / o.E2, 1.0 / o.E3}};
    int nb = 3;
    if (t == AXISYMMETRIC) {
        double C[3][3];
        invert3(S, C);
        // Axis 3 goes to index 3, because index 2 belongs to the shear, which is uncoupled and set
        // from G12 below.
        const int at[3] = {0, 1, 3};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Dm[at[i]][at[j]] = C[i][j];
        nb = 4;
    } else {
        // Plane strain: the in-plane compliance with the out-of-plane stress
        // that holds the strain along 3 at zero; plane stress: without it.
        double s11 = S[0][0], s12 = S[0][1], s22 = S[1][1];
        // Eliminates the stress along 3. With all moduli 1 and all ratios 0.25, s11 = 0.9375, s12
        // = -0.3125 and det = 0.78125, so Dm[0][0] = 1.2, as MATERIAL_D gives.
        if (t == PLANE_STRAIN) {
            s11 = S[0][0] - S[0][2] * S[2][0] / S[2][2];
            s12 = S[0][1] - S[0][2] * S[2][1] / S[2][2];
            s22 = S[1][1] - S[1][2] * S[2][1] / S[2][2];
        }
        double det = s11 * s22 - s12 * s12;
        Dm[0][0] = s22 / det;
        Dm[0][1] = Dm[1][0] = -s12 / det;
        Dm[1][1] = s11 / det;
    }
    Dm[2][2] = o.G12;
    // The material's strains from the global ones: e_m = T e.
    double c, s;
    axis_angle(o, c, s);
    // The 2s stand in the shear row because the shear is an engineering strain; the transpose of T
    // then turns the stresses back. At 90 degrees axis 1 lies along y, so D(1, 1) takes Dm[1][1].
    double T[4][4] = {{c * c, s * s, s * c, 0.0},
                      {s * s, c * c, -(s * c), 0.0},
                      {-2.0 * s * c, 2.0 * s * c, c * c - s * s, 0.0},
                      {0.0, 0.0, 0.0, 1.0}};
    double DT[4][4] = {};
    for (int i = 0; i < nb; ++i)
        for (int j = 0; j < nb; ++j)
            for (int k = 0; k < nb; ++k) DT[i][j] += Dm[i][k] * T[k][j];
    for (int i = 0; i < nb; ++i)
        for (int j = 0; j < nb; ++j) {
            double v = 0.0;
            for (int k = 0; k < nb; ++k) v += T[k][i] * DT[k][j];
            W.DMAT(i + 1, j + 1) = v;
        }
}

void ELEMENT_D(const ElementMaterial& mat, ElementWork& W) {
    if (mat.ortho)
        ORTHO_D(mat.type, *mat.ortho, W);
    else
        MATERIAL_D(mat.type, mat.E, mat.NU, W);
}

// Fills all four entries whatever the type, so eps0 need not be cleared first. For a = 0.001 and
// NU = 0.3 in plane strain the in-plane entries become 0.0013 and eps0[3] stays 0.
void THERMAL_STRAIN(const ElementMaterial& mat, double dt, double eps0[4]) {
    double a = mat.ALPHA * dt;
    eps0[0] = eps0[1] = a;
    eps0[2] = 0.0;
    eps0[3] = mat.type == AXISYMMETRIC ? a : 0.0;
    if (mat.type != PLANE_STRAIN) return;
    if (!mat.ortho) {
        eps0[0] = eps0[1] = a * (1 + mat.NU);
        return;
    }
    // Along the material's axes, then turned to x, y.
    const Orthotropic& o = *mat.ortho;
    double e1 = a * (1 + o.NU13 * o.E3 / o.E1), e2 = a * (1 + o.NU23 * o.E3 / o.E2);
    double c, s;
    axis_angle(o, c, s);
    eps0[0] = e1 * c * c + e2 * s * s;
    eps0[1] = e1 * s * s + e2 * c * c;
    // The 2 makes this an engineering shear; it vanishes when e1 = e2, since an equal expansion
    // has no direction.
    eps0[2] = 2.0 * (e1 - e2) * s * c;
}

void ORTHO_OUT_OF_PLANE(int t, const Orthotropic& o, double a, double eps[4], double sig[4]) {
    if (t == AXISYMMETRIC) return;
    double c, s;
    axis_angle(o, c, s);
    // Here the 2 sits on the shear term of the normal components, since sig[2] is a stress and not
    // an engineering strain. sig[0] to sig[2] must already hold the in-plane stresses.
    double s1 = c * c * sig[0] + s * s * sig[1] + 2.0 * s * c * sig[2];
    double s2 = s * s * sig[0] + c * c * sig[1] - 2.0 * s * c * sig[2];
    if (t == PLANE_STRAIN) sig[3] = o.E3 * (o.NU13 / o.E1 * s1 + o.NU23 / o.E2 * s2 - a);
    if (t == PLANE_STRESS) eps[3] = -(o.NU13 / o.E1 * s1) - o.NU23 / o.E2 * s2 + a;
}

}  // namespace planefe
