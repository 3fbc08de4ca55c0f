/*
 * Turns a mesh and its options into the text of a planefe model. The mesh is numbered once, and
 * the base case and the later cases get their nodal loads and temperatures on that same numbering.
 * The base case is worked out first because it settles which node directions are held, and the
 * later cases are checked against it before the text is written.
 */
#include "mesh_model.hpp"

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_text.hpp"
#include "rigid_check.hpp"
#include "tool_error.hpp"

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
        // A fixed direction goes to its --fix group even where a spring acts too. A node fixed in
        // x by group left and sprung in y by group soil is listed under left for x and under soil
        // for y.
        const std::string& x = l.fx ? l.gx : l.sx;
        const std::string& y = l.fy ? l.gy : l.sy;
        if (!x.empty()) group(x).x.push_back(n);
        if (!y.empty()) group(y).y.push_back(n);
    }
    // A group named by an option is dropped when other groups hold all its node directions.
    std::erase_if(groups, [](const SupportGroup& g) { return g.x.empty() && g.y.empty(); });
    return groups;
}

}  // namespace

std::string mesh_to_model(const Msh& msh, const MeshOptions& opt, std::vector<SupportGroup>* groups) {
    NumberedMesh mesh = number_mesh(msh, opt);
    CaseLoadsText base{mesh_loads(msh, opt, mesh, opt.loads), mesh_temperatures(msh, mesh, opt.temperatures)};
    if (groups) *groups = support_groups(opt, base.loads);
    std::vector<CaseLoadsText> cases;
    for (const CaseOpt& c : opt.cases) {
        cases.push_back({mesh_loads(msh, opt, mesh, c.loads), mesh_temperatures(msh, mesh, c.temperatures)});
        // A case gives values to the supports' pattern, which the base case's options set.
        for (const auto& [n, l] : cases.back().loads) {
            // A node missing from the base loads counts as held in neither direction.
            auto held = base.loads.find(n);
            for (int d = 0; d < 2; ++d) {
                bool want = d == 0 ? l.fx : l.fy;
                bool has = held != base.loads.end() && (d == 0 ? held->second.fx : held->second.fy);
                if (want && !has)
                    throw ToolError("--fix " + (d == 0 ? l.gx : l.gy) + " in case " + c.name + ": node " +
                                    std::to_string(mesh.tag_of(n)) + " is not held in " + (d == 0 ? "x" : "y") +
                                    " before the first --case; every case shares the supports");
            }
        }
    }
    warn_unless_held(mesh, base.loads, opt, stderr);
    return model_text(opt, mesh, base, cases);
}

}  // namespace planefe::tools
