// planefe-adapt's loop: mesh, solve, estimate, size field, mesh again.
#pragma once

#include "adapt_options.hpp"

namespace planefe::tools {

// Runs the loop and writes the last step's model, report and grids; one
// line per step on the standard output. Returns the exit status: 0 when
// the target was reached, 3 when the step limit came first, or the
// analysis's own status (1 for an error report, 2 for a singular system).
// A fault of the tool's own (Gmsh, the mesh, the files) raises ToolError.
int adapt(const AdaptOptions& opt);

}  // namespace planefe::tools
