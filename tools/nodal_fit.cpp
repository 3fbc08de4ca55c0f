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
    static const PerRuleTable<NodalFit> table(at_nodes);
    return table.of(kind, npg);
}

}  // namespace planefe::tools
