// planefe-adapt's command line: the geometry, the target, the loop's limits,
// how Gmsh meshes, and planefe-mesh's options for materials, supports and
// loads.
#pragma once

#include <string>
#include <vector>

#include "app/options.hpp"
#include "mesh_options.hpp"
#include "vtu.hpp"

namespace planefe::tools {

struct AdaptOptions {
    std::string geometry;  // the Gmsh geometry (.geo)
    std::string out;       // OUT: OUT.dat, OUT.rep, OUT.vtu and OUT_gauss.vtu are written
    double target = 0.0;   // the relative error to reach, in percent
    int max_steps = 10;
    int order = 0;              // 1 or 2; 0: as the geometry says
    bool incomplete = false;    // eight-node quadrangles for the second order
    bool recombine = false;     // quadrangles on every surface
    double size = 0.0;          // the first mesh's element size; 0: the geometry's own mesh
    double refine_limit = 4.0;  // an element's size shrinks at most this much in one step
    double coarsen_limit = 2.0; // and grows at most this much
    bool keep_steps = false;    // every step's files kept in OUT_steps/
    std::string gmsh = "gmsh";
    bool format_given = false;
    VtuFormat format = VtuFormat::ASCII;
    Options solver;    // --solver and --threads
    MeshOptions mesh;  // the materials, supports and loads; its mesh is each step's
    bool help = false, version = false;
};

// Reads the command line; a bad option raises ToolError.
AdaptOptions parse_adapt_options(const std::vector<std::string>& args);

extern const char* const ADAPT_HELP;

}  // namespace planefe::tools
