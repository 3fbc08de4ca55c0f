// The material law: the elasticity matrix DMAT of an isotropic or an
// orthotropic material, and what the analysis types derive from it.
#pragma once

#include <string>
#include <vector>

#include "fem/element.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// NSTR for a material type code: 3 for plane stress and plane strain, else 4.
inline int nstr_of(int antype) { return (antype == PLANE_STRESS || antype == PLANE_STRAIN) ? 3 : 4; }

// DMAT for the analysis type code, Young's modulus E and Poisson's ratio NU;
// a code other than plane strain and axisymmetry is taken as plane stress.
void MATERIAL_D(int antype, double E, double NU, ElementWork& W);

// What is wrong or suspicious in the values of material m for its analysis
// type, one finding a line ("NU = 0.5 divides by zero in plane strain (1 - 2
// NU = 0)"): a Poisson's ratio that zeroes a denominator of MATERIAL_D or
// leaves the material matrix not positive, a modulus or thickness that
// leaves the elements without stiffness or with a negative one, and values
// legal but unlike a solid's (NU of 0.5 or more in plane stress, a negative
// density). An orthotropic material's E and NU are not its constants: only
// its thickness and density are looked at.
std::vector<std::string> material_findings(const Model& M, int m);

// DMAT of an orthotropic material for the analysis type code: the
// material's own matrix (plane stress with the stress along axis 3 zero,
// plane strain with its strain zero, axisymmetry with axis 3 the hoop
// direction) turned by ANGLE from axis 1 to x, D = T' D12 T with T the
// rotation of the engineering strains. The same block as MATERIAL_D is
// written (3 x 3, or 4 x 4 in axisymmetry).
void ORTHO_D(int antype, const Orthotropic& o, ElementWork& W);

// DMAT of the element's material, isotropic or orthotropic.
void ELEMENT_D(const ElementMaterial& mat, ElementWork& W);

// The initial strain of a free thermal expansion alpha x DT in the element's
// strain components (rows 1..NSTR, x, y, xy and the hoop in axisymmetry):
// alpha DT on every normal strain in plane stress and axisymmetry; in plane
// strain, where the out-of-plane strain is held at zero, the in-plane part
// of the expansion grows by the stress that holding it takes, alpha DT
// (1 + NU) for an isotropic material and alpha DT (1 + NU13 E3/E1),
// alpha DT (1 + NU23 E3/E2) along the axes of an orthotropic one.
void THERMAL_STRAIN(const ElementMaterial& mat, double dt, double eps0[4]);

// The out-of-plane component of a point of an orthotropic material from its
// in-plane stresses (turned to the material's axes) and its free thermal
// strain a = alpha DT: the thickness strain EPSZ = -(NU13/E1) S1 -
// (NU23/E2) S2 + a in plane stress, the stress SIGZ = E3 ((NU13/E1) S1 +
// (NU23/E2) S2 - a) that holds the out-of-plane strain at zero in plane
// strain; nothing in axisymmetry, whose fourth component is computed with
// the others.
void ORTHO_OUT_OF_PLANE(int antype, const Orthotropic& o, double a, double eps[4], double sig[4]);

}  // namespace planefe
