// The element work area: the matrices that one element's routines build and
// read in turn, passed to them explicitly.
#pragma once

#include "model/model.hpp"

namespace planefe {

// A small fixed matrix, 1-based and column-major.
template <int R, int C>
struct Small {
    double a[R * C] = {};
    double& operator()(int i, int j) { return a[(j - 1) * R + (i - 1)]; }
    double operator()(int i, int j) const { return a[(j - 1) * R + (i - 1)]; }
};

// The most degrees of freedom of an element.
inline constexpr int MAX_ELEMENT_DOF = 2 * MAX_ELEMENT_NODES;
// The most integration points of an element.
inline constexpr int MAXGP = 16;

// The matrices are sized for the largest element; an element uses their
// leading rows and columns.
struct ElementWork {
    static constexpr int KE_ROWS = MAX_ELEMENT_DOF;  // the leading dimension of KE
    Small<4, 4> DMAT;
    Small<MAX_ELEMENT_DOF, MAX_ELEMENT_DOF> KE;
    Small<4, MAX_ELEMENT_DOF> BMAT;
    Small<4, MAX_ELEMENT_DOF> DBMAT;
    Small<MAX_ELEMENT_NODES, 1> SHAPE;
    Small<2, MAX_ELEMENT_NODES> DSHAPE;
    Small<2, MAX_ELEMENT_NODES> DSHAPEXY;
    // The current element's point records: those of point p (from 1) begin
    // at (p - 1) x RECORD, rows 1..NSTR of BMAT (DBMAT), each over the
    // element's degrees of freedom, as the scratch streams hold them.
    static constexpr int RECORD = 4 * MAX_ELEMENT_DOF;
    double BREC[MAXGP * RECORD] = {};
    double DBREC[MAXGP * RECORD] = {};
    // The volume each point stands for (its weight times det J times the
    // thickness factor; a triangle's one point the element's volume), for
    // the loads integrated with the element's rule.
    double DVP[MAXGP] = {};
    // Whether the element routines form KE: not for the recovery, which
    // needs the records and the sizes only (element_matrices sets it).
    bool stiffness = true;
};

}  // namespace planefe
