// The saved results: VTK XML unstructured grids (.vtu) of a solution, the
// mesh with its nodal and element results and the integration points with
// their strains and stresses, which planefe-plot and planefe-summary read
// back (vtu_read) and ParaView, VTK and meshio read too. The mesh grid's
// points are the solution's: a node once for each material around it, so
// that an interface shows the stresses on both sides. The data is ASCII, or
// binary appended after the XML (raw bytes or base64), as VTK's own writer
// lays out large data.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "solution.hpp"

namespace planefe::tools {

enum class VtuFormat { ASCII, RAW, BASE64 };

// Models up to this many nodes are written in ASCII unless told otherwise.
inline constexpr int VTU_ASCII_NODES = 5000;

// Each grid written to an open file, false when a write failed; the values
// go out as they are formed, through a buffer, never whole in memory.
bool write_vtu_mesh(const Solution& S, VtuFormat format, std::FILE* f);
bool write_vtu_gauss(const Solution& S, VtuFormat format, std::FILE* f);

// The files of the saved results NAME: NAME.vtu and NAME_gauss.vtu, where a
// NAME ending in .vtu is the first as it is.
std::pair<std::string, std::string> result_files(const std::string& name);

// "ascii", "raw" or "base64" as a format; "" gives the default for a model of
// `nodes` nodes: ASCII up to VTU_ASCII_NODES, raw beyond.
VtuFormat vtu_format(const std::string& name, int nodes);

// Both grids of the saved results NAME written whole, or neither; a failure
// raises ToolError.
void write_results(const Solution& S, VtuFormat format, const std::string& name);

}  // namespace planefe::tools
