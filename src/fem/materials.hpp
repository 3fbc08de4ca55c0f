// The material law: the elasticity matrix DMAT of an isotropic material.
#pragma once

#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// NSTR for a material type code: 3 for plane stress and plane strain, else 4.
inline int nstr_of(int antype) { return (antype == PLANE_STRESS || antype == PLANE_STRAIN) ? 3 : 4; }

// DMAT for the analysis type code, Young's modulus E and Poisson's ratio NU;
// a code other than plane strain and axisymmetry is taken as plane stress.
void MATERIAL_D(int antype, double E, double NU, ElementWork& W);

}  // namespace planefe
