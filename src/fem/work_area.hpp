// The element work area: the matrices that one element's routines build and
// read in turn, passed to them explicitly.
#pragma once

namespace planefe {

// A small fixed matrix, 1-based and column-major.
template <int R, int C>
struct Small {
    double a[R * C] = {};
    double& operator()(int i, int j) { return a[(j - 1) * R + (i - 1)]; }
    double operator()(int i, int j) const { return a[(j - 1) * R + (i - 1)]; }
};

struct ElementWork {
    static constexpr int KE_ROWS = 8;  // the most element equations
    Small<4, 4> DMAT;
    Small<KE_ROWS, KE_ROWS> KE;
    Small<4, 8> BMAT;
    Small<4, 8> DBMAT;
    Small<4, 1> SHAPE;
    Small<2, 4> DSHAPE;
    Small<2, 4> DSHAPEXY;
    double XG[16] = {};
    double WG[16] = {};
};

}  // namespace planefe
