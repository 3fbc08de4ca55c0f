// planefe-mesh's command line: the materials of the surface groups, the
// supports and loads of the curve and point groups, the inertial load.
#pragma once

#include <string>
#include <vector>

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

// The option's name as typed: "--fix" and so on.
const char* option_name(GroupOpt::Kind kind);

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

extern const char* const MESH_HELP;

}  // namespace planefe::tools
