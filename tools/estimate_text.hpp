// The error estimate of an analysis in words, for a tool's console: the
// relative error and the elements with the largest errors.
#pragma once

#include <string>

#include "analysis.hpp"

namespace planefe::tools {

// "elements with the largest estimated errors (energy norm): E1 V1, E2 V2,
// ..." for the `count` largest, largest first (ties by element number),
// ended by a line feed; "" for a model of no element with results.
std::string largest_errors(const Analysis& A, int count);

}  // namespace planefe::tools
