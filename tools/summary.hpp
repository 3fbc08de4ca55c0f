// Answers read from a solution: the summary (the largest displacement and
// von Mises stress and where they are, the estimated error and the
// elements of the largest errors, the reactions of each support group
// with the applied loads they balance), the fields along a line, and the
// table of the nodal values, both as CSV.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "solution.hpp"

namespace planefe::tools {

// The summary's lines, each ended by a line feed.
std::string summary_text(const Solution& S);

// "elements with the largest estimated errors (energy norm): E1 V1, E2 V2,
// ..." for the `count` largest of the error estimate, largest first (ties
// by element number), ended by a line feed; "" for no element.
std::string largest_errors(const Solution& S, int count);

// The reactions of each support group in the order recorded, then those of
// nodes that no group holds (when there are any), then all of them: named
// "other" and "all".
std::vector<std::pair<std::string, Totals>> reaction_totals(const Solution& S);

// The line of a probe: n points evenly from (x0, y0) to (x1, y1), both ends
// included.
struct Probe {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    int n = 0;
};
// Reads "X0,Y0,X1,Y1,N" (N from 2 to 10^6); returns the message of an error, "" when good.
std::string parse_probe(const std::string& text, Probe& p);

// The fields at each point of the line, interpolated by the shape functions
// of the element that holds it from the values at its nodes (those of the
// element's material), as CSV: a header line naming each column and its
// unit, then one line per point with the distance along the line, x, y,
// the element and its material (0 and no values for a point outside the
// mesh). Returns false when a write failed.
bool write_probe_csv(const Solution& S, const Probe& p, std::FILE* f);

// The nodal table as CSV: one line per point of the solution (a node once
// for each material around it), with its node, material, position and every
// field. Returns false when a write failed.
bool write_nodal_csv(const Solution& S, std::FILE* f);

}  // namespace planefe::tools
