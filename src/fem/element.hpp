// What an element routine computes from, and what it gives back beside KE and
// the point records in the work area: the routines read nothing else and
// write nothing else, so that they can be run, and tested, alone.
#pragma once

#include "fem/work_area.hpp"
#include "model/model.hpp"

namespace planefe {

// The element's nodes in connectivity order, 1-based: X, Y and Z of node k
// at index k.
struct ElementGeometry {
    int nodes = 0;
    double X[MAX_ELEMENT_NODES + 1] = {};
    double Y[MAX_ELEMENT_NODES + 1] = {};
    double Z[MAX_ELEMENT_NODES + 1] = {};
};

// The element's material: its analysis type code ANTYPE, the properties
// MATERIAL_D builds DMAT from (or the orthotropic constants ORTHO_D builds
// it from), the thickness and the coefficient of thermal expansion.
struct ElementMaterial {
    int type = 0;
    double E = 0.0, NU = 0.0, THICK = 0.0;
    const Orthotropic* ortho = nullptr;
    double ALPHA = 0.0;
};

// An integration rule: its points' natural coordinates and weights, in the
// rule's order (XIP, ETAP, WP at index p - 1 for point p). A quadrilateral's
// rule is the npg x npg grid of the Gauss-Legendre rule XG, WG per direction.
struct ElementRule {
    int points = 0;
    double XIP[MAXGP] = {};
    double ETAP[MAXGP] = {};
    double WP[MAXGP] = {};
    int npg = 0;
    double XG[MAXGP] = {};
    double WG[MAXGP] = {};
};

// What assembly keeps of an element: its area and volume (area times
// thickness, or the ring's volume in axisymmetry) and, for an element whose
// inertial load is shared by its shape functions, node k's share VSHARE[k]
// of the volume (the integral of its shape function times the thickness
// factor).
struct ElementSizes {
    double AREA = 0.0;
    double VOLUME = 0.0;
    double VSHARE[MAX_ELEMENT_NODES + 1] = {};
};

// The shape functions of a kind: SHAPE and DSHAPE at natural coordinates
// (xi, eta).
using ShapeFunctions = void (*)(double xi, double eta, ElementWork& W);

inline ElementGeometry element_geometry(const Model& M, int e) {
    ElementGeometry G;
    G.nodes = M.nodes_of(e);
    for (int k = 1; k <= G.nodes; ++k) {
        int n = M.CONNEC(k, e);
        G.X[k] = M.COORD(1, n);
        G.Y[k] = M.COORD(2, n);
        G.Z[k] = M.COORD(3, n);
    }
    return G;
}

inline ElementMaterial element_material(const Model& M, int e) {
    int m = M.ELMAT(e);
    return {M.ANTYPE(m), M.E(m), M.NU(m), M.THICK(m), M.orthotropic(m) ? &M.ortho(m) : nullptr, M.alpha(m)};
}

}  // namespace planefe
