// A picture of a solution written as the user asked: PNG, SVG or PDF.
#pragma once

#include <string>

#include "solution.hpp"
#include "picture.hpp"

namespace planefe::tools {

// The format of a picture: the one asked, or else that of the name's ending
// (.png, .svg or .pdf); another ending raises ToolError.
std::string picture_format(const PlotOptions& opt, const std::string& path);

// Writes the picture to `path` in its format.
void write_picture(const Solution& R, const PlotOptions& opt, const std::string& path);

}  // namespace planefe::tools
