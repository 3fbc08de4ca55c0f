// planefe-mesh: a Gmsh mesh and the meaning of its physical groups, given on
// the command line, turned into an input file of planefe: the options
// (mesh_options), the numbering (mesh_numbering), the supports and loads
// (mesh_loads) and the text (mesh_text), in that order.
#pragma once

#include <string>
#include <vector>

#include "mesh_options.hpp"
#include "msh.hpp"
#include "solution.hpp"

namespace planefe::tools {

// The input file for the mesh and the options; a mesh that cannot become a
// model raises ToolError with the reason. `groups`, when given, receives the
// support groups: each node's direction under the group that holds it (its
// --fix, else the last --spring with a stiffness in that direction), the
// groups in the order of the options.
std::string mesh_to_model(const Msh& msh, const MeshOptions& opt, std::vector<SupportGroup>* groups = nullptr);

}  // namespace planefe::tools
