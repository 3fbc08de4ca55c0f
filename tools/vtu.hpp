// VTK XML unstructured grids (.vtu, ASCII) of a solved model: the mesh with
// nodal and element results, and the integration points with their strains
// and stresses.
#pragma once

#include <string>

#include "analysis.hpp"

namespace planefe::tools {

std::string vtu_mesh(const Analysis& A);
std::string vtu_gauss(const Analysis& A);

}  // namespace planefe::tools
