// The support groups of a model that planefe-mesh wrote, in a small file
// beside it (the model format has no names): each line a group's name in
// double quotes, the direction it holds (x or y) and the nodes it holds so,
//   "left" x 1 12 23 34
// after a first line that says what the file is. planefe --vtu and
// planefe-vtk record them in the saved results, so that planefe-summary
// gives the reactions of each group.
#pragma once

#include <string>
#include <vector>

#include "solution.hpp"

namespace planefe::tools {

// The side file of a model: its name with the extension replaced by .groups
// ("hole.dat" gives "hole.groups").
std::string groups_file_of(const std::string& model);

// The file's text for the groups, which name each node once per direction.
std::string support_groups_text(const std::vector<SupportGroup>& groups, const std::string& model);

// Reads the side file of `model` when there is one, its nodes checked
// against the model's `nodes`; a malformed file raises ToolError. No file
// gives no groups.
std::vector<SupportGroup> read_support_groups(const std::string& model, int nodes);

}  // namespace planefe::tools
