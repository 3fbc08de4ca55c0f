// Gmsh run as a separate program for planefe-adapt: its argument vector
// passed as it is (no shell), its messages into a log file, and the
// geometry made ready for meshing to a size field.
#pragma once

#include <string>
#include <vector>

#include "adapt_options.hpp"

namespace planefe::tools {

// Runs the Gmsh executable `gmsh` (searched on the PATH when it has no
// slash) with `args`, its standard output and error into `log`, standard
// input empty. A run that cannot start, ends with a non-zero status or a
// signal, or reports an error raises ToolError with the reason and Gmsh's
// error lines.
void run_gmsh(const std::string& gmsh, const std::vector<std::string>& args, const std::string& log);

// The files with which Gmsh meshes the geometry again, in the folder `work`:
// the geometry without its Transfinite constraints (a transfinite curve or
// surface keeps its own divisions whatever the size field), the geometry's
// own Mesh options but those of the sizes, and the options of the command
// line (order, incomplete elements, recombination).
struct RemeshFiles {
    std::string geometry, options;
    std::string options_text;  // the options file's text
};
RemeshFiles prepare_remesh(const AdaptOptions& opt, const std::string& work);

// Meshes step `step` into `msh`: the first from the geometry as it is (or,
// with --size, from the prepared files at that size), the others from the
// prepared files with the background view `sizes`.
void mesh_step(const AdaptOptions& opt, const RemeshFiles& files, const std::string& work, int step,
               const std::string& sizes, const std::string& msh);

}  // namespace planefe::tools
