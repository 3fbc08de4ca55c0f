#include "mesh_model.hpp"

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_text.hpp"
#include "rigid_check.hpp"

namespace planefe::tools {

std::string mesh_to_model(const Msh& msh, const MeshOptions& opt) {
    NumberedMesh mesh = number_mesh(msh, opt);
    std::map<int, NodeLoad> loads = mesh_loads(msh, opt, mesh);
    warn_unless_held(mesh, loads, opt, stderr);
    return model_text(opt, mesh, loads);
}

}  // namespace planefe::tools
