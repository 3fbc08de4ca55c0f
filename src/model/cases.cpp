/*
 * Turns the load records of a case into tables over the nodes, and sums such tables into a
 * combination. The base case holds only a pointer to the model's tables, so the model must outlive
 * it. A combination reads its cases through the accessors and treats the base case like the
 * others.
 */
#include "model/cases.hpp"

namespace planefe {

CaseLoads case_loads(const Model& M, std::size_t c) {
    const LoadCase& lc = M.cases[c];
    CaseLoads L;
    if (c == 0) {
        L.base = &M;
        L.ACC = M.ACC;
        L.GX = M.GX;
        L.GY = M.GY;
    } else {
        L.ACC = lc.ACC;
        L.GX = lc.GX;
        L.GY = lc.GY;
        L.own_FNODE.size_to(M.NNODES);
        for (const NodeForce& f : lc.forces) {
            L.own_FNODE(1, f.N) = f.FX;
            L.own_FNODE(2, f.N) = f.FY;
        }
        L.own_UBAR.size_to(M.NNODES);
        // Only the pattern of supports is taken from the model; the base case's prescribed values
        // become 0 here.
        for (int n = 1; n <= M.NNODES; ++n)
            for (int d = 1; d <= 2; ++d) L.own_UBAR(d, n) = M.UBAR(d, n) == FREE ? FREE : 0.0;
        for (const NodeDisplacement& u : lc.displacements) {
            if (u.FLX == 1) L.own_UBAR(1, u.N) = u.UX;
            if (u.FLY == 1) L.own_UBAR(2, u.N) = u.UY;
        }
    }
    if (!lc.temperatures.empty()) {
        L.DT.size_to(M.NNODES, 0.0);
        for (const NodeTemperature& t : lc.temperatures) L.DT(t.N) = t.DT;
    }
    return L;
}

CaseLoads combination_loads(const Model& M, const std::vector<CaseLoads>& cases, const Combination& comb) {
    CaseLoads L;
    L.own_FNODE.size_to(M.NNODES);
    L.own_UBAR.size_to(M.NNODES);
    for (int n = 1; n <= M.NNODES; ++n)
        for (int d = 1; d <= 2; ++d) L.own_UBAR(d, n) = M.UBAR(d, n) == FREE ? FREE : 0.0;
    bool thermal = false;
    for (const auto& [c, f] : comb.terms) thermal = thermal || cases[static_cast<std::size_t>(c)].thermal();
    // DT is sized only when a term has temperatures, since thermal() goes by whether it is empty.
    if (thermal) L.DT.size_to(M.NNODES, 0.0);
    for (const auto& [c, f] : comb.terms) {
        const CaseLoads& C = cases[static_cast<std::size_t>(c)];
        L.GX += f * C.GX;
        L.GY += f * C.GY;
        for (int n = 1; n <= M.NNODES; ++n)
            for (int d = 1; d <= 2; ++d) {
                L.own_FNODE(d, n) += f * C.FNODE(d, n);
                // FREE is a marker compared exactly, so it is not scaled: 1.5 x -9999 = -14998.5
                // would read as a prescribed value.
                if (M.UBAR(d, n) != FREE) L.own_UBAR(d, n) += f * C.UBAR(d, n);
            }
        if (C.thermal())
            for (int n = 1; n <= M.NNODES; ++n) L.DT(n) += f * C.DT(n);
    }
    return L;
}

}  // namespace planefe
