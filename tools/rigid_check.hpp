// planefe-mesh's warning before the solution: supports that cannot hold the
// model as a rigid body (no support in x, none in y, every support on one
// point or on lines that let the model turn) make every solution of it
// singular. The model is written all the same.
#pragma once

#include <cstdio>
#include <map>

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_options.hpp"

namespace planefe::tools {

// The warning on `err`, if the supports and springs of `loads` leave a part
// of the numbered mesh a rigid motion.
void warn_unless_held(const NumberedMesh& mesh, const std::map<int, NodeLoad>& loads, const MeshOptions& opt,
                      std::FILE* err);

}  // namespace planefe::tools
