// The solvers' own libraries, opened with dlopen when a run first takes them.
#pragma once

#include <string>

namespace planefe {

// Opens the library `file` beside the executable (a build folder holds both),
// else at `built` (where the build put it), and returns its function `entry`
// (the caller calls it through its own type); nullptr with the reason in
// `why` when neither opens.
void* load_module(const std::string& file, const std::string& built, const char* entry, std::string& why);

}  // namespace planefe
