// An SVG picture of a solved model: the undeformed mesh in grey, the
// deformed mesh coloured by a nodal field, a colour bar, supports and loads.
#pragma once

#include <string>

#include "analysis.hpp"

namespace planefe::tools {

struct PlotOptions {
    std::string field = "vm";  // sx, sy, txy, vm, ux or uy
    bool scale_given = false;
    double scale = 0.0;
};

// The field's values at the nodes and its label; an unknown field raises ToolError.
std::vector<double> nodal_field(const Analysis& A, const std::string& field, std::string& label);

// The deformation scale: the given one, or the one that makes the largest
// displacement a tenth of the model's size (1 when nothing moves).
double plot_scale(const Analysis& A, const PlotOptions& opt);

std::string svg_plot(const Analysis& A, const PlotOptions& opt);

}  // namespace planefe::tools
