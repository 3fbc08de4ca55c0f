/*
 * Recasts a numbered mesh with its supports and materials as the flat arrays of a HoldView, asks
 * first_unheld for a part that can still move, and prints one warning if there is one. It changes
 * nothing in the mesh.
 */
#include "rigid_check.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "fem/rigid_body.hpp"

namespace planefe::tools {

void warn_unless_held(const NumberedMesh& mesh, const std::map<int, NodeLoad>& loads, const MeshOptions& opt,
                      std::FILE* err) {
    std::size_t n = mesh.point.size();
    std::vector<double> x(n), y(n);
    std::vector<unsigned char> held(n, 0), stiff;
    for (std::size_t k = 0; k < n; ++k) x[k] = mesh.point[k]->x, y[k] = mesh.point[k]->y;
    for (const auto& [node, l] : loads) {
        unsigned char& h = held[static_cast<std::size_t>(node - 1)];
        // Bit 1 stands for x held and bit 2 for y held; a spring of zero stiffness holds nothing.
        if (l.fx || (l.spring && l.kx != 0.0)) h |= 1;
        if (l.fy || (l.spring && l.ky != 0.0)) h |= 2;
    }
    std::vector<std::int64_t> eptr{0};
    std::vector<std::int32_t> enodes;
    for (const MeshElement& e : mesh.elems) {
        enodes.insert(enodes.end(), e.num, e.num + e.count);
        // Element i's nodes are enodes[eptr[i]] up to eptr[i + 1] - 1: a triangle followed by a
        // quadrangle gives 0, 3, 7.
        eptr.push_back(static_cast<std::int64_t>(enodes.size()));
        const MaterialOpt& m = opt.materials[static_cast<std::size_t>(e.mat - 1)];
        stiff.push_back(stiffness_of(m.type, m.ortho ? m.O.E1 : m.E, m.THICK));
    }
    std::optional<Unheld> u = first_unheld(HoldView{x, y, held, eptr, enodes, stiff});
    if (!u) return;
    std::string what = describe(*u, [&](std::int64_t node) {
        return "node " + std::to_string(node) + " (mesh node " + std::to_string(mesh.tag_of(static_cast<int>(node))) +
               ")";
    });
    std::fprintf(err, "planefe-mesh: warning: %s, so its stiffness matrix is singular; the model is written all the same\n",
                 what.c_str());
    std::fflush(err);
}

}  // namespace planefe::tools
