// The tools' output files, written whole or not at all.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace planefe::tools {

// Writes `text` to `path` whole or not at all; a failure raises ToolError.
void write_file(const std::string& path, const std::string& text);

// Writes each file of `paths` through its `body`, which returns false when a
// write failed: all of them are written beside their targets and renamed
// over them once every one is complete, so that a failure leaves the old
// files as they were. A device or a pipe is written directly.
using FileBody = std::function<bool(std::FILE*)>;
void write_files(const std::vector<std::string>& paths, const std::vector<FileBody>& bodies);

}  // namespace planefe::tools
