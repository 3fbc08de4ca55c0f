// The SVG picture of a solved model (the layout of picture.hpp).
#pragma once

#include <string>

#include "picture.hpp"

namespace planefe::tools {

std::string svg_plot(const Scene& S);

}  // namespace planefe::tools
