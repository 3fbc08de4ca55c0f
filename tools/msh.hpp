// A Gmsh mesh file (format 4.1 ASCII or binary, 2.2 ASCII): nodes, elements and the
// physical groups that give them a meaning.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tool_error.hpp"

namespace planefe::tools {

struct MshElement {
    long long tag = 0;
    int type = 0;  // Gmsh element type: 1 line, 2 triangle, 3 quadrangle, 15 point, ...
    std::vector<long long> nodes;
};

// A physical group: its dimension, its number, its name ("" when unnamed) and
// the elements of every entity it holds.
struct MshGroup {
    int dim = 0;
    int tag = 0;
    std::string name;
    int entities = 0;  // entities carrying the group (format 4.1); elements' entities for 2.2
    std::vector<MshElement> elements;
};

struct MshNode {
    long long tag = 0;
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Msh {
    std::string version;  // "4.1" or "2.2"
    std::vector<MshNode> nodes;    // ascending tag, each tag once
    std::vector<MshGroup> groups;  // ordered by dimension, then number
};

// The node of a tag, nullptr when the mesh does not define it.
const MshNode* find_node(const Msh& msh, long long tag);

// Reads a mesh file; a malformed or unsupported file raises ToolError.
Msh read_msh(const std::string& path);
Msh parse_msh(const std::string& text, const std::string& name);

// "3-node triangle (Gmsh type 2)" and the like.
std::string element_type_name(int type);
// The dimension of a Gmsh element type, -1 when unknown.
int element_type_dim(int type);

}  // namespace planefe::tools
