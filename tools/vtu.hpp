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
#include <vector>

#include "solution.hpp"

namespace planefe::tools {

enum class VtuFormat { ASCII, RAW, BASE64 };

// Models up to this many nodes are written in ASCII unless told otherwise.
inline constexpr int VTU_ASCII_NODES = 5000;

// Each grid written to an open file, false when a write failed; the values
// go out as they are formed, through a buffer, never whole in memory.
bool write_vtu_mesh(const Solution& S, VtuFormat format, std::FILE* f);
bool write_vtu_gauss(const Solution& S, VtuFormat format, std::FILE* f);

// The two grids of one set's saved results: OUT.vtu and OUT_gauss.vtu, where
// an OUT ending in .vtu is the first as it is.
std::pair<std::string, std::string> result_files(const std::string& name);

// "ascii", "raw" or "base64" as a format; "" gives the default for a model of
// `nodes` nodes: ASCII up to VTU_ASCII_NODES, raw beyond.
VtuFormat vtu_format(const std::string& name, int nodes);

// The saved results NAME of the solutions of every result set of a model,
// written whole, or none of them; a failure raises ToolError. A model's one
// unnamed case gives NAME.vtu and NAME_gauss.vtu; named cases and
// combinations each NAME_SET.vtu and NAME_SET_gauss.vtu, and ParaView
// collections of them, NAME.pvd and NAME_gauss.pvd, one time step per set.
// Returns the files written.
std::vector<std::string> write_results(const std::vector<Solution>& sets, VtuFormat format, const std::string& name);

// The files write_results writes for the sets named `names` (one "" for a
// model's one unnamed case), in its order: each set's two grids, then the
// collections when there are several sets. Checked before the analysis.
std::vector<std::string> result_paths(const std::vector<std::string>& names, const std::string& name);

// A ParaView collection (.pvd) of the grids `files`, time step k the set
// named names[k]; each file is named as it lies beside the collection.
std::string vtu_collection(const std::vector<std::string>& files, const std::vector<std::string>& names);

}  // namespace planefe::tools
