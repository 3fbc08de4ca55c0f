// The saved results read back: the grids that planefe --vtu and planefe-vtk
// write (VTK's XML unstructured grids, ASCII or binary appended raw or
// base64, uncompressed), so that a picture, a summary or a probe needs no
// second solution. Only such grids are read: another file, or a grid
// without the arrays these write, raises ToolError with the reason.
#pragma once

#include <string>

#include "solution.hpp"

namespace planefe::tools {

// The mesh grid (OUT.vtu) into everything of `S` but its integration points.
void read_vtu_mesh(const std::string& path, Solution& S);
// The integration points' grid (OUT_gauss.vtu) into S.gauss.
void read_vtu_gauss(const std::string& path, Solution& S);

}  // namespace planefe::tools
