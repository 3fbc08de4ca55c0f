#include "mesh_model.hpp"

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_text.hpp"

namespace planefe::tools {
namespace {

std::vector<SupportGroup> support_groups(const MeshOptions& opt, const std::map<int, NodeLoad>& loads) {
    std::vector<SupportGroup> groups;
    auto group = [&](const std::string& name) -> SupportGroup& {
        for (SupportGroup& g : groups)
            if (g.name == name) return g;
        return groups.emplace_back(SupportGroup{name, {}, {}});
    };
    // In the order of the options that name them.
    for (const GroupOpt& o : opt.loads)
        if (o.kind == GroupOpt::FIX || o.kind == GroupOpt::SPRING) group(o.group);
    for (const auto& [n, l] : loads) {
        const std::string& x = l.fx ? l.gx : l.sx;
        const std::string& y = l.fy ? l.gy : l.sy;
        if (!x.empty()) group(x).x.push_back(n);
        if (!y.empty()) group(y).y.push_back(n);
    }
    std::erase_if(groups, [](const SupportGroup& g) { return g.x.empty() && g.y.empty(); });
    return groups;
}

}  // namespace

std::string mesh_to_model(const Msh& msh, const MeshOptions& opt, std::vector<SupportGroup>* groups) {
    NumberedMesh mesh = number_mesh(msh, opt);
    std::map<int, NodeLoad> loads = mesh_loads(msh, opt, mesh);
    if (groups) *groups = support_groups(opt, loads);
    return model_text(opt, mesh, loads);
}

}  // namespace planefe::tools
