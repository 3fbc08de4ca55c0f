// The PNG picture of a solved model (the layout of picture.hpp), drawn with cairo.
#pragma once

#include <string>

#include "picture.hpp"

namespace planefe::tools {

// The field painted pixel by pixel at twice the picture's size, lines,
// symbols and texts drawn over it; written whole to `path` or not at all.
void write_png(const Scene& S, const std::string& path);

}  // namespace planefe::tools
