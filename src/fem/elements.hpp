// The element library: material law, three-node triangle, Gauss-Legendre rule
// and four-node quadrilateral. Each routine reads its inputs from the model
// store and writes only the outputs its name promises.
#pragma once

#include "model/model.hpp"

namespace planefe {

// NSTR for a material type code: 3 for plane stress and plane strain, else 4.
inline int nstr_of(int antype) { return (antype == 1 || antype == 2) ? 3 : 4; }

// DMAT of material m.
void MATERIAL_D(Model& M, int m);

// Area of the triangle P1 P2 P3 in space.
double TRIANGLE_AREA(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3,
                     double Z3);

// KE (6 x 6), AREA, VOLUME, BMAT and DBMAT of triangle e; one record in each
// scratch stream. Returns true when the nodes run clockwise in the x-y plane.
bool TRIANGLE_KE(Model& M, int e);

// Points and weights of the n-point rule on x1..x2 into XG(1..n), WG(1..n).
void GAUSS_LEGENDRE(double x1, double x2, double* XG, double* WG, int n);

// SHAPE and DSHAPE at (xi, eta).
void QUAD_SHAPE(Model& M, double xi, double eta);

// KE (8 x 8, accumulated), AREA, VOLUME of quadrilateral e; one record pair per
// Gauss point. Returns true when det J is not positive at some Gauss point.
bool QUAD_KE(Model& M, int e);

}  // namespace planefe
