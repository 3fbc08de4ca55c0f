// planefe-mesh's output: the numbered mesh, its materials, supports and
// loads as the text of a planefe input file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mesh_loads.hpp"
#include "mesh_numbering.hpp"
#include "mesh_options.hpp"

namespace planefe::tools {

// The input file, formed through one buffer: every real in its shortest
// exact decimal; the base case's loads in the main sections, the other
// cases' (cases[k] for opt.cases[k]) after the acceleration record.
std::string model_text(const MeshOptions& opt, const NumberedMesh& mesh, const CaseLoadsText& base,
                       const std::vector<CaseLoadsText>& cases);

}  // namespace planefe::tools
