// A file replaced whole or not at all: written into a temporary file of a
// unique name beside its target, then renamed over it. A symbolic link is
// written through to its target (the link stays), a device or a pipe is
// written directly, and a temporary file is removed on failure and, in a
// process that installed the signal cleanup, on SIGTERM, SIGINT or SIGHUP.
// The report and the tools' outputs are written this way.
#pragma once

#include <string>

namespace planefe {

struct OutputFile {
    std::string path;    // as named
    std::string target;  // the file that changes: the last target of a chain of links
    std::string tmp;     // the temporary file beside it while it is written
    bool direct = false; // a device or a pipe, written as it is
    int fd = -1;
    int cleanup = -1;    // the temporary file's slot in the signal cleanup
};

// Why nothing can be written at `path` (a folder, a folder that does not
// exist or lets no new file be made, a device that cannot be written), as
// a phrase with the system's reason; "" when it can. A file is made and
// removed beside the target to find out: checked before long work, so that
// a run does not end only once its results are ready.
std::string output_problem(const std::string& path);

// Opens the output for writing; 0, or the errno of the failure.
int open_output(const std::string& path, OutputFile& f);

// Completes the output: the temporary file takes the permissions of the
// file it replaces (a new file those the umask leaves), is synced to the
// disk when `durable`, closed and renamed over the target. 0, or the errno
// of the failure, after which the temporary file is gone.
int commit_output(OutputFile& f, bool durable);

// Closes the output and removes its temporary file; the target stays as it was.
void discard_output(OutputFile& f);

}  // namespace planefe
