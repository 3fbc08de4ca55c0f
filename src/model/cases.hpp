// The loads of one load case or combination as the load vector, the
// supports, the recovery and the report use them: tables over the nodes.
#pragma once

#include <cstddef>

#include "model/model.hpp"

namespace planefe {

struct CaseLoads {
    // The base case reads the model's own tables; any other case its own.
    const Model* base = nullptr;
    Table<double, 2> own_FNODE;
    Table<double, 2> own_UBAR;
    double ACC = 0.0, GX = 0.0, GY = 0.0;
    // The nodal temperature changes; empty when the case has none.
    Column<double> DT;

    double FNODE(int d, int n) const { return base ? base->FNODE(d, n) : own_FNODE(d, n); }
    // The prescribed value of direction d of node n, FREE where the supports'
    // pattern (shared by all cases) leaves it free.
    double UBAR(int d, int n) const { return base ? base->UBAR(d, n) : own_UBAR(d, n); }
    bool thermal() const { return !DT.v.empty(); }
};

// The loads of case c (0 the base case): forces and prescribed values as
// their last record for a node gives them, zero elsewhere.
CaseLoads case_loads(const Model& M, std::size_t c);

// The loads of a combination: the sum of its cases' loads times their factors.
CaseLoads combination_loads(const Model& M, const std::vector<CaseLoads>& cases, const Combination& comb);

}  // namespace planefe
