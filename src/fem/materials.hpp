// The material law: the elasticity matrix DMAT of an isotropic material.
#pragma once

#include <string>
#include <vector>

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
// density).
std::vector<std::string> material_findings(const Model& M, int m);

}  // namespace planefe
