#include "mesh_model.hpp"

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_text.hpp"

namespace planefe::tools {

std::string mesh_to_model(const Msh& msh, const MeshOptions& opt) {
    NumberedMesh mesh = number_mesh(msh, opt);
    return model_text(opt, mesh, mesh_loads(msh, opt, mesh));
}

}  // namespace planefe::tools
