// planefe-mesh: a Gmsh mesh and the meaning of its physical groups, given on
// the command line, turned into an input file of planefe.
#pragma once

#include <string>
#include <vector>

#include "msh.hpp"

namespace planefe::tools {

struct MaterialOpt {
    std::string group;
    int type = 1;
    double E = 0.0, NU = 0.0, DENS = 0.0, THICK = 0.0;
};

// A group-wide option: --fix, --spring, --force, --traction, --pressure or --line-load.
// A traction and a pressure are stresses on the loaded face, a line load a
// force per unit length of the curve.
struct GroupOpt {
    enum Kind { FIX, SPRING, FORCE, TRACTION, PRESSURE, LINE_LOAD } kind = FIX;
    std::string group;
    bool x = false, y = false;  // --fix: the directions held
    double a = 0.0, b = 0.0;    // the two values (P in a for --pressure)
};

struct MeshOptions {
    std::string mesh;
    std::string out;  // "" for the standard output
    std::string title;
    int npg = 2;             // of the four-node quadrilaterals; 3 for the quadratic ones
    bool npg_given = false;  // --npg: for every quadrilateral
    std::vector<MaterialOpt> materials;
    std::vector<GroupOpt> loads;  // in the order given
    double acc = 0.0, cx = 0.0, cy = -1.0;
    bool help = false;
};

// Reads the command line; a bad option raises ToolError.
MeshOptions parse_mesh_options(const std::vector<std::string>& args);

// The input file for the mesh and the options; a mesh that cannot become a
// model raises ToolError with the reason.
std::string mesh_to_model(const Msh& msh, const MeshOptions& opt);

// The shortest text that reads back as the same double.
std::string real_text(double v);

extern const char* const MESH_HELP;

}  // namespace planefe::tools
