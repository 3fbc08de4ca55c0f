// --solver and --threads of the tools, read by the program's own parser.
#pragma once

#include <string>
#include <vector>

#include "app/options.hpp"

namespace planefe::tools {

// Takes --solver and --threads (with their value next, or after '=') at
// args[k] into `opt`, advancing k past the value, as the program reads
// them; false for another argument. A bad value raises ToolError with the
// program's message.
bool solver_option(const std::vector<std::string>& args, std::size_t& k, Options& opt);

}  // namespace planefe::tools
