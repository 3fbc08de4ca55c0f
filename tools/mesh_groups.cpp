/*
 * Finds the physical group that an option refers to and explains a failed lookup in terms the user
 * can act on. find_group narrows the groups in two stages, first by name or number and then by
 * dimension, so that a missing group and one of the wrong kind get different messages. Exactly one
 * group with elements must remain.
 */
#include "mesh_groups.hpp"

#include <algorithm>

namespace planefe::tools {
namespace {

const char* dim_word(int dim) {
    switch (dim) {
        case 0: return "point";
        case 1: return "curve";
        case 2: return "surface";
        default: return "volume";
    }
}

}  // namespace

std::string group_label(const MshGroup& g) {
    return g.name.empty() ? "#" + std::to_string(g.tag) + " (unnamed)" : "'" + g.name + "'";
}

const MshGroup& find_group(const Msh& msh, const std::string& name, const std::vector<int>& dims,
                           const std::string& opt) {
    std::vector<const MshGroup*> found;
    for (const MshGroup& g : msh.groups)
        if (g.name == name) found.push_back(&g);
    // Numbers are tried only when no name matched, so a group named "7" wins over an unnamed one
    // with tag 7. Tags are compared as text: "07" does not find tag 7.
    if (found.empty() && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        for (const MshGroup& g : msh.groups)
            if (g.name.empty() && std::to_string(g.tag) == name) found.push_back(&g);
    if (found.empty()) {
        std::string list;
        for (const MshGroup& g : msh.groups)
            list += (list.empty() ? "" : ", ") + group_label(g) + " (" + dim_word(g.dim) + ")";
        throw ToolError(opt + " " + name + ": the mesh has no physical group named '" + name + "'" +
                        (list.empty() ? "; it has no physical groups at all (define Physical Surface, Curve and "
                                        "Point groups in the .geo file)"
                                      : "; its groups are " + list));
    }
    // One name may belong to groups of several dimensions: if a surface and a curve share it and
    // dims is {1}, the curve alone is left and nothing is ambiguous.
    std::vector<const MshGroup*> fit;
    for (const MshGroup* g : found)
        if (std::find(dims.begin(), dims.end(), g->dim) != dims.end()) fit.push_back(g);
    if (fit.empty()) {
        std::string want;
        for (int d : dims) want += std::string(want.empty() ? "" : " or ") + dim_word(d);
        throw ToolError(opt + " " + name + ": '" + name + "' is a " + dim_word(found[0]->dim) + " group; " + opt +
                        " needs a " + want + " group");
    }
    if (fit.size() > 1)
        throw ToolError(opt + " " + name + ": '" + name + "' names a point group and a curve group; give them different names");
    const MshGroup& g = *fit[0];
    if (g.entities == 0 || g.elements.empty())
        throw ToolError(opt + " " + name + ": physical group " + group_label(g) +
                        " has no entities with mesh elements (is it empty, or was the mesh saved without it?)");
    // The reference points into msh.groups, so it is valid only while msh lives and its groups are
    // not changed.
    return g;
}

}  // namespace planefe::tools
