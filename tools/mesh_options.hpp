// planefe-mesh's command line: the materials of the surface groups, the
// supports and loads of the curve and point groups, the inertial load, the
// temperature changes, the load cases and their combinations.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/model.hpp"

namespace planefe::tools {

struct MaterialOpt {
    std::string group;
    int type = 1;
    double E = 0.0, NU = 0.0, DENS = 0.0, THICK = 0.0;
    bool ortho = false;  // the orthotropic constants O (E and NU then E1 and NU12)
    Orthotropic O;
    double ALPHA = 0.0;  // the coefficient of thermal expansion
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

// --temperature NAME=DT or NAME=T0,GX,GY: every node of the group changes
// by T0 + GX x + GY y.
struct TemperatureOpt {
    std::string group;
    double T0 = 0.0, GX = 0.0, GY = 0.0;
};

// A load case's options: its forces, stresses and prescribed values (--fix
// with values, on the directions the supports hold), acceleration and
// temperature changes.
struct CaseOpt {
    std::string name;
    std::vector<GroupOpt> loads;
    std::vector<TemperatureOpt> temperatures;
    bool acc_given = false;
    double acc = 0.0, cx = 0.0, cy = -1.0;
};

struct CombinationOpt {
    std::string name;
    std::vector<std::pair<std::string, double>> terms;  // case name, factor
};

struct MeshOptions {
    std::string mesh;
    std::string out;  // "" for the standard output
    std::string title;
    int npg = 2;             // of the four-node quadrilaterals; 3 for the quadratic ones
    bool npg_given = false;  // --npg: for every quadrilateral
    std::vector<MaterialOpt> materials;
    // The supports and springs, which every case shares, and the base
    // case's loads, in the order given.
    std::vector<GroupOpt> loads;
    double acc = 0.0, cx = 0.0, cy = -1.0;
    std::vector<TemperatureOpt> temperatures;  // of the base case
    std::string base_name;                     // "" unless a --case named it
    std::vector<CaseOpt> cases;                // the cases after the base case
    std::vector<CombinationOpt> combinations;
    std::string groups;  // the file of the support groups, "" for none
    bool help = false, version = false;

    // The model needs the sections after the acceleration record.
    bool extended() const;
};

// Reads the command line; a bad option raises ToolError.
MeshOptions parse_mesh_options(const std::vector<std::string>& args);

// The options above, each of which takes a value.
const std::vector<std::string>& mesh_option_names();

extern const char* const MESH_HELP;

}  // namespace planefe::tools
