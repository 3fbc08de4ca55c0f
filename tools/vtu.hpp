// VTK XML unstructured grids (.vtu) of a solved model: the mesh with nodal
// and element results, and the integration points with their strains and
// stresses. The data is ASCII, or binary appended after the XML (raw bytes
// or base64), as VTK's own writer lays out large data.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "analysis.hpp"

namespace planefe::tools {

enum class VtuFormat { ASCII, RAW, BASE64 };

// Models up to this many nodes are written in ASCII unless told otherwise.
inline constexpr int VTU_ASCII_NODES = 5000;

// Each grid written to an open file, false when a write failed; the values
// go out as they are formed, through a buffer, never whole in memory.
bool write_vtu_mesh(const Analysis& A, VtuFormat format, std::FILE* f);
bool write_vtu_gauss(const Analysis& A, VtuFormat format, std::FILE* f);

// A ParaView collection (.pvd) of the grids `files`, one per result set of
// `sets` in their order: time step k is set k, named by it; each file is
// named as it lies beside the collection.
std::string vtu_collection(const std::vector<std::string>& files, const std::vector<Analysis>& sets);

}  // namespace planefe::tools
