#include "nodal_fit.hpp"

#include <vector>

#include "fem/element_kinds.hpp"

namespace planefe::tools {
namespace {

// The fit of a kind at its nodes. Of the fields of fem/point_fit, the
// six-node triangle's linear one spares its corners the overshoot that a
// quadratic field through the six interior points gives.
NodalFit at_nodes(int kind, int npg) {
    double xi[MAX_ELEMENT_NODES], eta[MAX_ELEMENT_NODES];
    for (int k = 1; k <= kind; ++k) xi[k - 1] = node_xi(kind, k), eta[k - 1] = node_eta(kind, k);
    return point_fit(kind, npg, xi, eta, kind);
}

}  // namespace

const NodalFit& nodal_fit(int kind, int npg) {
    // By kind and NPGAUSS (0 for the kinds whose rule does not depend on it).
    constexpr int PER_KIND = MOST_NPG + 1;
    static const std::vector<NodalFit> table = [] {
        std::vector<NodalFit> fits((MAX_ELEMENT_NODES + 1) * PER_KIND);
        for (int k = 0; k <= MAX_ELEMENT_NODES; ++k)
            if (const ElementKindRow* row = element_kind(k))
                for (int n = row->npg_rule ? 1 : 0; n <= (row->npg_rule ? MOST_NPG : 0); ++n)
                    fits[static_cast<std::size_t>(k * PER_KIND + n)] = at_nodes(k, n);
        return fits;
    }();
    const ElementKindRow& row = *element_kind(kind);
    return table[static_cast<std::size_t>(kind * PER_KIND + (row.npg_rule ? npg : 0))];
}

}  // namespace planefe::tools
