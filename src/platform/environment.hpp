// Variables that this process sets for the libraries it loads (their thread
// counts), and the environment its child processes get: the one it was
// started with, since what suits a solver's library here would bind the
// child's own threads (a mesher started after an analysis).
#pragma once

#include <string>
#include <vector>

namespace planefe {

// setenv(name, value), the variable's first value remembered.
void set_for_libraries(const char* name, const char* value);

// The process's environment with the remembered variables as they were
// (unset where they were not set), as NAME=VALUE strings.
std::vector<std::string> environment_for_children();

}  // namespace planefe
