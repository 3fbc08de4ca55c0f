// The three-node triangle with constant strain.
#pragma once

#include "fem/results.hpp"
#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// Area of the triangle P1 P2 P3 in space.
double TRIANGLE_AREA(double X1, double Y1, double Z1, double X2, double Y2, double Z2, double X3, double Y3,
                     double Z3);

// KE (6 x 6), BMAT and DBMAT of triangle e from DMAT; its AREA and VOLUME, and
// one record in each scratch stream. Returns true when the nodes run
// clockwise in the x-y plane.
bool TRIANGLE_KE(const Model& M, int e, ElementWork& W, Results& R);

}  // namespace planefe
