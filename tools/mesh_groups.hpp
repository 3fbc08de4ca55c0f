// The physical groups of a mesh as planefe-mesh's options name them.
#pragma once

#include <string>
#include <vector>

#include "msh.hpp"

namespace planefe::tools {

// "'name'", or "#tag (unnamed)" for a group without a name.
std::string group_label(const MshGroup& g);

// The group an option names, by its physical name or, for an unnamed group,
// its number, of one of the dimensions `dims`; raises ToolError naming the
// option `opt` when there is none, or it is empty.
const MshGroup& find_group(const Msh& msh, const std::string& name, const std::vector<int>& dims,
                           const std::string& opt);

}  // namespace planefe::tools
