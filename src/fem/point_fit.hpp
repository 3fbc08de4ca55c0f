// The field of an element's stresses fitted to its integration points and
// evaluated at other points of the element: at its nodes (the tools' nodal
// stresses) and at its sampling points (the patch recovery).
#pragma once

#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// The weight W[s][p] of point p's value in the fitted field at target s
// (both from 0), the points in the rule's order. A constant fit (one point)
// gives every target the point's value as it is.
//
// The fitted field: a triangle's one value; a four-node quadrilateral's
// n x n points by the bilinear least-squares field (exact for 2 x 2); an
// eight- or nine-node quadrilateral's by the field of degree min(n - 1, 2)
// in each natural coordinate (for 3 x 3, the Lagrange field through its
// nine points); a six-node triangle's six points by the linear
// least-squares field. Each holds the stresses of an undistorted element
// (a parallelogram, a straight-sided triangle) exactly.
struct PointFit {
    int targets = 0, points = 0;
    bool constant = false;
    double W[MAX_ELEMENT_NODES][MAXGP] = {};
};

// The fit of an element of the given kind and NPGAUSS (1..MOST_NPG for a
// quadrilateral), over the points of its rule (fem/element_kinds), at
// `count` targets of natural coordinates (xi[s], eta[s]):
// -1..1 on a quadrilateral, the area coordinates L2, L3 on a triangle.
PointFit point_fit(int kind, int npg, const double* xi, const double* eta, int count);

// The natural coordinates of node k (from 1) of an element of the given kind.
double node_xi(int kind, int k);
double node_eta(int kind, int k);

}  // namespace planefe
