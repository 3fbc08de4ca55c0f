// The tools' output files, written whole or not at all, checked before the work.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace planefe::tools {

// Raises ToolError, with the reason, when an output cannot be written (its
// folder is missing or lets no file be made, it is a folder): called before
// the analysis, so that a tool does not end only once its results are ready.
void check_outputs(const std::vector<std::string>& paths);

// Writes `text` to `path` whole or not at all; a failure raises ToolError.
void write_file(const std::string& path, const std::string& text);

// Writes each file of `paths` through its `body`, which returns false when a
// write failed: all of them are written into temporary files of unique names
// beside their targets (a link's target; see io/output_file) and renamed over
// them once every one is complete, so that a failure leaves the old files as
// they were. A device or a pipe is written directly.
using FileBody = std::function<bool(std::FILE*)>;
void write_files(const std::vector<std::string>& paths, const std::vector<FileBody>& bodies);

// The body that writes `text`, which must outlive it.
FileBody text_body(const std::string& text);

// Writes `body` to the standard output and flushes it; a failure (a full
// disk, a file-size limit, a closed pipe) raises ToolError with the reason.
void write_stdout(const FileBody& body);

}  // namespace planefe::tools
