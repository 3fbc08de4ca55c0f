// A picture of a solved model written as the user asked: PNG or SVG.
#pragma once

#include <string>

#include "analysis.hpp"
#include "picture.hpp"

namespace planefe::tools {

// Writes the picture to `path` in the format asked, or else PNG when its name
// ends in .png and SVG otherwise.
void write_picture(const Analysis& A, const PlotOptions& opt, const std::string& path);

}  // namespace planefe::tools
