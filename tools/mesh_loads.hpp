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
    std::string sx, sy;  // the last groups whose springs hold each direction
    double f[2] = {0.0, 0.0};
};

// The loads of one case, by model node number: supports (the base case's
// hold the shared pattern, another case's give it values), forces and
// temperature changes.
struct CaseLoadsText {
    std::map<int, NodeLoad> loads;
    std::map<int, double> dt;
};

// The supports and forces of the group options of `list` (the base case's
// with the supports, or another case's), in the order given, by model node
// number; a load the mesh cannot carry (an unknown group, a line that is not
// an element's edge, a face between elements of two thicknesses,
// contradicting supports) raises ToolError with the reason.
std::map<int, NodeLoad> mesh_loads(const Msh& msh, const MeshOptions& opt, const NumberedMesh& mesh,
                                   const std::vector<GroupOpt>& list);

// The temperature changes of the options of `list`, by model node number,
// a later option replacing an earlier one on a node.
std::map<int, double> mesh_temperatures(const Msh& msh, const NumberedMesh& mesh,
                                        const std::vector<TemperatureOpt>& list);

}  // namespace planefe::tools
