// planefe-mesh's numbering: the elements of the material groups in tag
// order, their nodes numbered 1..N in tag order, every element turned
// counter-clockwise, and a second-order mesh checked for conformity.
#pragma once

#include <cstddef>
#include <vector>

#include "fem/element_kinds.hpp"
#include "mesh_options.hpp"
#include "model/model.hpp"
#include "msh.hpp"

namespace planefe::tools {

struct MeshElement {
    long long tag;
    int mat;
    int count;  // 3, 4, 6, 8 or 9 nodes: the corners, then the mid-side nodes, then the centre
    long long node[MAX_ELEMENT_NODES];  // Gmsh node tags
    int num[MAX_ELEMENT_NODES];         // model node numbers
    const MshGroup* group;
    int corners() const { return element_kind(count)->corners; }
    bool quadratic() const { return element_kind(count)->mid_side_nodes(); }
};

// An element's edge by its model node numbers, a < b; `mid` is its
// mid-side node (0 on a linear element), `from` the corner the element's
// counter-clockwise order leaves it from.
struct MeshEdge {
    int a, b;
    std::size_t elem;
    int mid = 0, from = 0;
};

// The model's elements 1..M and nodes 1..N as numbered from the mesh.
struct NumberedMesh {
    std::vector<MeshElement> elems;
    std::vector<long long> used;        // the Gmsh tags of model nodes 1..N, ascending
    std::vector<const MshNode*> point;  // the mesh node of model node n at n - 1
    std::vector<int> dense_number;      // model number of tag dense_lo + i, 0 if unused
    long long dense_lo = 0;
    bool axisymmetric = false;
    bool quadratic = false, linear = false;  // element orders present

    const MshNode& at(int n) const { return *point[static_cast<std::size_t>(n - 1)]; }
    long long tag_of(int n) const { return used[static_cast<std::size_t>(n - 1)]; }
    // The model number of a tag, 0 when no element of the material groups uses it.
    int number_of(long long tag) const {
        if (!dense_number.empty()) {
            if (tag < dense_lo || tag - dense_lo >= static_cast<long long>(dense_number.size())) return 0;
            return dense_number[static_cast<std::size_t>(tag - dense_lo)];
        }
        auto it = std::lower_bound(used.begin(), used.end(), tag);
        return it != used.end() && *it == tag ? static_cast<int>(it - used.begin()) + 1 : 0;
    }
};

// The numbering of the material groups' elements and nodes; a mesh that
// cannot become a model (an element type not analysed, a node it lacks, an
// element of zero area, a non-conforming second-order mesh, mixed
// axisymmetric and plane materials) raises ToolError with the reason.
NumberedMesh number_mesh(const Msh& msh, const MeshOptions& opt);

}  // namespace planefe::tools
