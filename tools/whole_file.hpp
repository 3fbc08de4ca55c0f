// An input file read whole, to be parsed in place: the Gmsh meshes and the
// saved results.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace planefe::tools {

// The content of `path`, which messages name as `what` ("the mesh file"): a
// ToolError with the system's reason when it cannot be opened or read (a
// folder is refused as such). A regular file is read at its size in one go;
// anything else (a pipe, a device) block by block, the reading stopped after
// a first block that `plausible` refuses, so that an endless device is not
// read until the memory runs out (the parser then says what is wrong).
std::string read_whole_file(const std::string& path, const std::string& what,
                            const std::function<bool(std::string_view)>& plausible);

}  // namespace planefe::tools
