// What the grids' writer and reader agree on: VTK's cell types of planefe's
// elements, the codes of the support array, the field names of the groups.
#pragma once

namespace planefe::tools {

inline constexpr int VTK_VERTEX = 1, VTK_TRIANGLE = 5, VTK_QUAD = 9;
// VTK's quadratic cells list their points as planefe's elements list their
// nodes: the corners counter-clockwise, the mid-side nodes of edges 1-2,
// 2-3, ..., then the centre of the biquadratic quadrilateral.
inline constexpr int VTK_QUADRATIC_TRIANGLE = 22, VTK_QUADRATIC_QUAD = 23, VTK_BIQUADRATIC_QUAD = 28;

// The point array "support": the sum of the codes of what holds the node.
inline constexpr int SUPPORT_X = 1, SUPPORT_Y = 2, SUPPORT_SPRING = 4;

// A support group is the field array "support group NAME" of (node, held)
// pairs, held SUPPORT_X, SUPPORT_Y or both.
inline constexpr const char* SUPPORT_GROUP = "support group ";

}  // namespace planefe::tools
