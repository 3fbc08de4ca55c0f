// planefe-mesh's output: the numbered mesh, its materials, supports and
// loads as the text of a planefe input file.
#pragma once

#include <map>
#include <string>

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_options.hpp"

namespace planefe::tools {

// The input file, formed through one buffer: every real in its shortest
// exact decimal.
std::string model_text(const MeshOptions& opt, const NumberedMesh& mesh, const std::map<int, NodeLoad>& loads);

}  // namespace planefe::tools
