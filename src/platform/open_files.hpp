// How many files a process may hold open at once. A run with many load cases
// writes a grid per case and keeps each open until all are complete, so the
// usual soft limit of 1024 would end a run of some 500 cases.
#pragma once

namespace planefe {

// Raises the soft limit on open files to the hard one; where that fails the
// limit stays as it was and an output past it is an error with its reason.
void allow_open_files_to_the_hard_limit();

}  // namespace planefe
