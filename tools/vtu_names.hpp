// What the grids' writer and reader agree on: VTK's cell types of planefe's
// elements, the codes of the support array, the field names of the groups.
#pragma once

#include "model/model.hpp"

namespace planefe::tools {

inline constexpr int VTK_VERTEX = 1, VTK_TRIANGLE = 5, VTK_QUAD = 9;
// VTK's quadratic cells list their points as planefe's elements list their
// nodes: the corners counter-clockwise, the mid-side nodes of edges 1-2,
// 2-3, ..., then the centre of the biquadratic quadrilateral.
inline constexpr int VTK_QUADRATIC_TRIANGLE = 22, VTK_QUADRATIC_QUAD = 23, VTK_BIQUADRATIC_QUAD = 28;

// The cell of each element kind, and the kind of a cell (0 for a cell of no kind).
inline int vtk_cell_type(int kind) {
    switch (kind) {
        case TRIANGLE: return VTK_TRIANGLE;
        case TRIANGLE6: return VTK_QUADRATIC_TRIANGLE;
        case QUAD8: return VTK_QUADRATIC_QUAD;
        case QUAD9: return VTK_BIQUADRATIC_QUAD;
        default: return VTK_QUAD;
    }
}
inline int kind_of_cell(int type) {
    switch (type) {
        case VTK_TRIANGLE: return TRIANGLE;
        case VTK_QUAD: return QUAD;
        case VTK_QUADRATIC_TRIANGLE: return TRIANGLE6;
        case VTK_QUADRATIC_QUAD: return QUAD8;
        case VTK_BIQUADRATIC_QUAD: return QUAD9;
        default: return 0;
    }
}

// The point array "support": the sum of the codes of what holds the node.
inline constexpr int SUPPORT_X = 1, SUPPORT_Y = 2, SUPPORT_SPRING = 4;

// A support group is the field array "support group NAME" of (node, held)
// pairs, held SUPPORT_X, SUPPORT_Y or both.
inline constexpr const char* SUPPORT_GROUP = "support group ";

}  // namespace planefe::tools
