/*
 * Builds the numbered model from the surface groups that the materials name. Elements are
 * collected and sorted by tag, the nodes they use get consecutive numbers, and each element is
 * then turned counter-clockwise by the sign of its area. The checks that follow, on second-order
 * edges and on axisymmetric radii, read those numbers and orientations, so the order of the steps
 * matters. Faults in the mesh are thrown as ToolError, and no partly numbered model reaches the
 * caller.
 */
#include "mesh_numbering.hpp"

#include <algorithm>
#include <string>

#include "mesh_groups.hpp"
#include "number_text.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// The planefe element of a Gmsh surface element, 0 for a type not analysed.
// Gmsh lists a second-order element's nodes as planefe does: the corners,
// the mid-side nodes of edges 1-2, 2-3, ... and the centre last.
int planefe_kind(int gmsh_type) {
    switch (gmsh_type) {
        case 2: return TRIANGLE;
        case 3: return QUAD;
        case 9: return TRIANGLE6;
        case 16: return QUAD8;
        case 10: return QUAD9;
        default: return 0;
    }
}

// Works on the caller's objects through references and fills `mesh` in place, so it keeps nothing
// of its own once structure() returns.
struct Numbering {
    const Msh& msh;
    const MeshOptions& opt;
    NumberedMesh& mesh;

    // Each stage leans on the one before: sorted elements give the duplicate check, used tags give
    // the numbers, numbers give the corner coordinates, and the order flags set in the orientation
    // loop decide whether conforming() runs.
    void structure() {
        if (opt.materials.size() > static_cast<std::size_t>(MAXMAT))
            throw ToolError("the model has " + std::to_string(opt.materials.size()) +
                            " materials; planefe holds at most " + std::to_string(MAXMAT) + " materials");
        for (std::size_t m = 0; m < opt.materials.size(); ++m) {
            const MaterialOpt& mo = opt.materials[m];
            const MshGroup& g = find_group(msh, mo.group, {2}, "--material");
            // Comparing with the earlier options only is enough to meet each pair once. The check
            // is on the option's text; a surface element reached through two different groups is
            // caught by its tag further down.
            for (std::size_t k = 0; k < m; ++k)
                if (opt.materials[k].group == mo.group)
                    throw ToolError("--material " + mo.group + ": the group is given two materials");
            // The type is checked before the nodes are copied, because `node` is a fixed array
            // that has room for the analysed kinds only.
            for (const MshElement& e : g.elements) {
                if (planefe_kind(e.type) == 0)
                    throw ToolError("--material " + mo.group + ": surface group " + group_label(g) + " holds " +
                                    element_type_name(e.type) +
                                    " elements; only 3- and 6-node triangles and 4-, 8- and 9-node quadrangles "
                                    "are analysed (mesh with gmsh -order 1 or -order 2)");
                // Materials count from 1 in the order of the options. The model numbers start at
                // zero and are filled in once the nodes have theirs.
                MeshElement el{e.tag, static_cast<int>(m) + 1, planefe_kind(e.type), {}, {}, &g};
                std::copy(e.nodes.begin(), e.nodes.end(), el.node);
                mesh.elems.push_back(el);
            }
        }
        // In tag order; of two with one tag the one of the earlier group comes first.
        std::stable_sort(mesh.elems.begin(), mesh.elems.end(),
                         [](const MeshElement& a, const MeshElement& b) { return a.tag < b.tag; });
        // Sorting has put equal tags side by side, so comparing neighbours finds every duplicate.
        for (std::size_t i = 1; i < mesh.elems.size(); ++i)
            if (mesh.elems[i].tag == mesh.elems[i - 1].tag)
                throw ToolError("element " + std::to_string(mesh.elems[i].tag) + " belongs to surface groups " +
                                group_label(*mesh.elems[i - 1].group) + " and " + group_label(*mesh.elems[i].group) +
                                "; give each surface one material");
        // Gmsh numbers its nodes 1..N: a table over the tags' range marks the
        // used ones without sorting them; scattered tags are sorted.
        long long lo = msh.nodes.empty() ? 0 : msh.nodes.front().tag, hi = msh.nodes.empty() ? -1 : msh.nodes.back().tag;
        // The table is used when the span of tags is below four times the node count plus 1024,
        // which bounds its memory: 1000 nodes allow a span of up to 5023. Without nodes, hi = -1
        // lies below lo = 0 and the sorted path is taken.
        bool dense = hi >= lo && static_cast<unsigned long long>(hi - lo) < 4 * msh.nodes.size() + 1024;
        bool inside = dense;
        // An element may name a tag outside the range, which would index past the table. One such
        // tag sends the whole mesh down the sorted path, and the missing node is reported later.
        for (const MeshElement& e : mesh.elems)
            for (int k = 0; k < e.count; ++k) inside = inside && e.node[k] >= lo && e.node[k] <= hi;
        if (inside) {
            std::vector<char> mark(static_cast<std::size_t>(hi - lo + 1), 0);
            for (const MeshElement& e : mesh.elems)
                for (int k = 0; k < e.count; ++k) mark[static_cast<std::size_t>(e.node[k] - lo)] = 1;
            mesh.dense_number.assign(mark.size(), 0);
            for (std::size_t t = 0; t < mark.size(); ++t)
                if (mark[t]) {
                    // Going up through the table keeps `used` ascending, so its size after the
                    // push is the node's model number. With lo = 5 and tags 5, 7 and 9 in use,
                    // dense_number becomes 1, 0, 2, 0, 3.
                    mesh.used.push_back(lo + static_cast<long long>(t));
                    mesh.dense_number[t] = static_cast<int>(mesh.used.size());
                }
            mesh.dense_lo = lo;
        } else {
            // Here dense_number stays empty, which tells number_of() to search `used` by
            // bisection; that search needs the sorted, duplicate-free list made here.
            for (const MeshElement& e : mesh.elems) mesh.used.insert(mesh.used.end(), e.node, e.node + e.count);
            std::sort(mesh.used.begin(), mesh.used.end());
            mesh.used.erase(std::unique(mesh.used.begin(), mesh.used.end()), mesh.used.end());
        }
        // Two equations a node must number within the program's integers.
        if (mesh.used.size() > 1000000000u)
            throw ToolError("the model has " + std::to_string(mesh.used.size()) +
                            " nodes; planefe-mesh numbers at most 1000000000 nodes");
        mesh.point.resize(mesh.used.size());
        for (std::size_t k = 0; k < mesh.used.size(); ++k) {
            // A tag can be in use without being defined. The slow search for an element to name in
            // the message runs only in that case, and past this loop no entry of `point` is null.
            mesh.point[k] = find_node(msh, mesh.used[k]);
            if (mesh.point[k]) continue;
            for (const MeshElement& e : mesh.elems)
                if (std::find(e.node, e.node + e.count, mesh.used[k]) != e.node + e.count)
                    throw ToolError("element " + std::to_string(e.tag) + " uses node " + std::to_string(mesh.used[k]) +
                                    ", which the mesh does not define");
        }
        for (MeshElement& e : mesh.elems) {
            // Every node of these elements is in `used`, so number_of() cannot give its 0 for an
            // unknown tag here.
            for (int k = 0; k < e.count; ++k) e.num[k] = mesh.number_of(e.node[k]);
            int nc = e.corners();
            double a2 = 0.0;
            for (int k = 0; k < nc; ++k) {
                const MshNode& p = mesh.at(e.num[k]);
                const MshNode& q = mesh.at(e.num[(k + 1) % nc]);
                // The cross products of successive corners add up to twice the signed area: (0,0),
                // (1,0), (0,1) give 0 + 1 + 0 = 1, an area of 0.5, positive for counter-clockwise.
                // Mid-side nodes do not enter the sum.
                a2 += p.x * q.y - q.x * p.y;
            }
            if (a2 == 0.0)
                throw ToolError("element " + std::to_string(e.tag) + " of group " + group_label(*e.group) +
                                " has zero area");
            // Counter-clockwise numbering: the reversed corners keep the
            // first node; the edges then run in the opposite order, and so
            // do their mid-side nodes. The centre stays last.
            if (a2 < 0.0) {
                // Only `num` is turned; `node` keeps Gmsh's order. A clockwise 6-node triangle 1 2
                // 3 | 4 5 6 becomes 1 3 2 | 6 5 4: node 6, between 3 and 1, now follows the first
                // edge 1-3, and node 4 the last edge 2-1.
                std::reverse(e.num + 1, e.num + nc);
                if (e.quadratic()) std::reverse(e.num + nc, e.num + 2 * nc);
            }
            mesh.quadratic = mesh.quadratic || e.quadratic();
            mesh.linear = mesh.linear || !e.quadratic();
        }
        // Must come after the loop above, which sets the order flags and the final node order. A
        // purely linear mesh has no mid-side nodes to check.
        if (mesh.quadratic) conforming();
        for (const MaterialOpt& mo : opt.materials) {
            if (mo.type == AXISYMMETRIC) mesh.axisymmetric = true;
        }
        // One axisymmetric material makes the whole model axisymmetric, so the flag is settled
        // over all materials before any of them is compared with it.
        if (mesh.axisymmetric)
            for (const MaterialOpt& mo : opt.materials)
                if (mo.type != 3)
                    throw ToolError("--material " + mo.group +
                                    ": axisymmetric (type 3) and plane materials cannot be mixed in one model");
        // Nodes on the axis, with x = 0, are accepted.
        if (mesh.axisymmetric)
            for (std::size_t k = 0; k < mesh.used.size(); ++k)
                if (mesh.point[k]->x < 0.0)
                    throw ToolError("axisymmetric model: node " + std::to_string(mesh.used[k]) + " has x = " +
                                    real_text(mesh.point[k]->x) + " < 0 (x is the radius)");
    }

    // A second-order mesh holds together only where the elements that share
    // an edge share its mid-side node too, as Gmsh's meshes do. Where they
    // do not, the program would join the elements at their corners only and
    // leave a gap or an overlap along the edge: such a mesh is refused.
    void conforming() {
        auto elem_text = [&](const MeshElement& e) {
            return "element " + std::to_string(e.tag) + " (" + std::to_string(e.count) + " nodes)";
        };
        // Does not return: each call throws, so the loops below stop at the first conflict.
        auto refuse = [&](const std::string& what) {
            throw ToolError(what + ": the mesh is not conforming (mesh every surface with the same order, "
                                   "gmsh -order 1 or -order 2)");
        };
        // The tables are indexed by model node number, which starts at 1; entry 0 stays unused and
        // 0 can mean "not set".
        std::size_t N = mesh.used.size();
        std::vector<char> role(N + 1, 0);          // 1 a corner, 2 a mid-side or centre node
        std::vector<std::size_t> first(N + 1, 0);  // the element that gave the role
        std::vector<std::pair<int, int>> ends(N + 1, {0, 0});  // a mid-side node's edge
        for (std::size_t i = 0; i < mesh.elems.size(); ++i) {
            const MeshElement& e = mesh.elems[i];
            int nc = e.corners();
            for (int k = 0; k < e.count; ++k) {
                int n = e.num[k];
                char r = k < nc ? 1 : 2;
                // The first element to use a node fixes its role, and later ones must agree. A
                // linear element's corner lying on a quadratic element's mid-side node fails here.
                if (role[n] == 0) {
                    role[n] = r;
                    first[n] = i;
                } else if (role[n] != r) {
                    const MeshElement& o = mesh.elems[first[n]];
                    refuse("node " + std::to_string(mesh.tag_of(n)) + " is a " + (role[n] == 1 ? "corner" : "mid-side node") +
                           " of " + elem_text(o) + " and a " + (r == 1 ? "corner" : "mid-side node") + " of " +
                           elem_text(e));
                }
            }
            if (!e.quadratic()) continue;
            for (int k = 0; k < nc; ++k) {
                int p = e.num[k], q = e.num[(k + 1) % nc], m = e.num[nc + k];
                // Two neighbours run along their common edge in opposite directions. Ordering the
                // ends gives both the same key: 4 to 7 and 7 to 4 become {4, 7}.
                std::pair<int, int> key{std::min(p, q), std::max(p, q)};
                // The first quadratic element to use the mid-side node records its edge; a later
                // one must bring the same two ends.
                if (ends[m].first == 0) ends[m] = key;
                else if (ends[m] != key)
                    refuse("node " + std::to_string(mesh.tag_of(m)) + " is the mid-side node of two different edges (" +
                           elem_text(mesh.elems[first[m]]) + ", " + elem_text(e) + ")");
            }
        }
        // The search below compares linear edges with quadratic ones, so it needs both orders
        // present.
        if (!mesh.linear) return;
        // A linear element's edge along a quadratic element's edge.
        std::vector<MeshEdge> sides;
        for (std::size_t i = 0; i < mesh.elems.size(); ++i) {
            const MeshElement& e = mesh.elems[i];
            if (!e.quadratic()) continue;
            int nc = e.corners();
            for (int k = 0; k < nc; ++k) {
                int p = e.num[k], q = e.num[(k + 1) % nc];
                // An edge shared by two quadratic elements is entered twice, which does no harm:
                // either entry shows that the edge has a mid-side node.
                sides.push_back(MeshEdge{std::min(p, q), std::max(p, q), i, e.num[nc + k], p});
            }
        }
        auto less = [](const MeshEdge& x, const MeshEdge& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
        std::sort(sides.begin(), sides.end(), less);
        for (const MeshElement& e : mesh.elems) {
            if (e.quadratic()) continue;
            for (int k = 0; k < e.count; ++k) {
                int p = e.num[k], q = e.num[(k + 1) % e.count];
                MeshEdge key{std::min(p, q), std::max(p, q), 0};
                // lower_bound gives the first edge not below the key, which may be a different
                // one, hence the comparison of both ends.
                auto it = std::lower_bound(sides.begin(), sides.end(), key, less);
                if (it != sides.end() && it->a == key.a && it->b == key.b)
                    refuse(elem_text(e) + " and " + elem_text(mesh.elems[it->elem]) + " share the edge from node " +
                           std::to_string(mesh.tag_of(p)) + " to node " + std::to_string(mesh.tag_of(q)) +
                           ", whose mid-side node only the quadratic one has");
            }
        }
    }
};

}  // namespace

// The result points to nodes and groups of `msh` instead of copying them, so `msh` must outlive
// it.
NumberedMesh number_mesh(const Msh& msh, const MeshOptions& opt) {
    NumberedMesh mesh;
    Numbering{msh, opt, mesh}.structure();
    return mesh;
}

}  // namespace planefe::tools
