// The pictures drawn with cairo (the layout of picture.hpp): a PNG, and a PDF
// of lines and text over the field's image.
#pragma once

#include <string>

#include "picture.hpp"

namespace planefe::tools {

// The field painted pixel by pixel at twice the picture's size, lines,
// symbols and texts drawn over it; written whole to `path` or not at all.
void write_png(const Scene& S, const std::string& path);
// The same drawing in a PDF of the picture's size in points.
void write_pdf(const Scene& S, const std::string& path);

}  // namespace planefe::tools
