// VTK XML unstructured grids (.vtu) of a solved model: the mesh with nodal
// and element results, and the integration points with their strains and
// stresses. The data is ASCII, or binary appended after the XML (raw bytes
// or base64), as VTK's own writer lays out large data.
#pragma once

#include <cstdio>
#include <string>

#include "analysis.hpp"

namespace planefe::tools {

enum class VtuFormat { ASCII, RAW, BASE64 };

// Models up to this many nodes are written in ASCII unless told otherwise.
inline constexpr int VTU_ASCII_NODES = 5000;

// Each grid written to an open file, false when a write failed; the values
// go out as they are formed, through a buffer, never whole in memory.
bool write_vtu_mesh(const Analysis& A, VtuFormat format, std::FILE* f);
bool write_vtu_gauss(const Analysis& A, VtuFormat format, std::FILE* f);

}  // namespace planefe::tools
