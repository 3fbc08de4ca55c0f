// A fault of the tools' own inputs (options, mesh, output files), reported
// as one line on the standard error with exit status 1.
#pragma once

#include <stdexcept>

namespace planefe::tools {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace planefe::tools
