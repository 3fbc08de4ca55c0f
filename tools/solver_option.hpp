// --solver and --threads of the tools, read by the program's own parser.
#pragma once

#include <string>

#include "app/options.hpp"

namespace planefe::tools {

// The options --solver and --threads, which a tool takes as the program does.
inline const char* const SOLVER_OPTIONS[] = {"--solver", "--threads"};

// Takes option `name` with its `value` into `opt` when it is --solver or
// --threads, as the program reads them; false for another option. A bad
// value raises ToolError with the program's message.
bool solver_option(const std::string& name, const std::string& value, Options& opt);

}  // namespace planefe::tools
