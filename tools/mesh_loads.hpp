// planefe-mesh's supports and loads: the options' curve and point groups
// turned into the constraints and nodal forces of the numbered model's
// nodes; distributed loads integrated into consistent nodal forces.
#pragma once

#include <map>
#include <string>

#include "mesh_numbering.hpp"
#include "mesh_options.hpp"
#include "msh.hpp"

namespace planefe::tools {

// What the options put on one node.
struct NodeLoad {
    bool fx = false, fy = false;
    double ux = 0.0, uy = 0.0;
    std::string gx, gy;  // the groups that hold each direction
    double kx = 0.0, ky = 0.0;
    bool spring = false;
    double f[2] = {0.0, 0.0};
};

// The supports and forces of every group option, in the order given, by
// model node number; a load the mesh cannot carry (an unknown group, a line
// that is not an element's edge, a face between elements of two
// thicknesses, contradicting supports) raises ToolError with the reason.
std::map<int, NodeLoad> mesh_loads(const Msh& msh, const MeshOptions& opt, const NumberedMesh& mesh);

}  // namespace planefe::tools
