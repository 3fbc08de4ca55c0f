#include "fem/materials.hpp"

#include <charconv>

namespace planefe {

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
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace

std::vector<std::string> material_findings(const Model& M, int m) {
    std::vector<std::string> found;
    int t = M.ANTYPE(m);
    double E = M.E(m), nu = M.NU(m);
    std::string NU = "NU = " + shortest(nu);
    const char* type = t == PLANE_STRAIN ? "plane strain" : t == AXISYMMETRIC ? "axisymmetry" : "plane stress";
    auto zero = [&](const char* term) { found.push_back(NU + " divides by zero in " + type + " (" + term + " = 0)"); };
    // The denominators as MATERIAL_D forms them.
    if (t == PLANE_STRAIN || t == AXISYMMETRIC) {
        if (t == AXISYMMETRIC && 1 - nu == 0) zero("1 - NU");
        if (1 - 2 * nu == 0) zero("1 - 2 NU");
        if (1 + nu == 0) zero("1 + NU");
    } else if (1 - nu * nu == 0) {
        zero("1 - NU^2");
    }
    if (found.empty()) {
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

}  // namespace planefe
