// The solvers' own libraries, opened with dlopen when a run first takes them.
#pragma once

#include <string>

namespace planefe {

// Opens the library `file` beside the executable (a build folder holds both),
// else at `built` (where the build put it), and returns its function `entry`
// (the caller calls it through its own type); nullptr with the reason in
// `why` when neither opens.
void* load_module(const std::string& file, const std::string& built, const char* entry, std::string& why);

// Whether the process's address-space and data limits (the data limit counts
// private mappings too) leave `bytes` beyond what it uses. A BLAS reserves
// its buffers when its library is loaded and, denied them, retries for ever:
// a library that loads one is not loaded without that room.
bool limits_leave_room(unsigned long long bytes);

}  // namespace planefe
