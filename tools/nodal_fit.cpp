#include "nodal_fit.hpp"

#include <vector>

namespace planefe::tools {
namespace {

// The fit of an element at its nodes. Of the fields of fem/point_fit, the
// six-node triangle's linear one spares its corners the overshoot that a
// quadratic field through the six interior points gives.
NodalFit at_nodes(int kind, int npg) {
    double xi[MAX_ELEMENT_NODES], eta[MAX_ELEMENT_NODES];
    for (int k = 1; k <= kind; ++k) xi[k - 1] = node_xi(kind, k), eta[k - 1] = node_eta(kind, k);
    return point_fit(kind, npg, xi, eta, kind);
}

}  // namespace

const NodalFit& nodal_fit(int kind, int npg) {
    // By kind and NPGAUSS (1 for the triangles, whose rules do not depend on it).
    static const std::vector<NodalFit> table = [] {
        std::vector<NodalFit> fits(10 * 5);
        for (int n = 1; n <= 4; ++n)
            for (int kind : {QUAD, QUAD8, QUAD9}) fits[static_cast<std::size_t>(kind * 5 + n)] = at_nodes(kind, n);
        fits[TRIANGLE * 5 + 1] = at_nodes(TRIANGLE, 1);
        fits[TRIANGLE6 * 5 + 1] = at_nodes(TRIANGLE6, 1);
        return fits;
    }();
    return table[static_cast<std::size_t>(kind * 5 + (quad_kind(kind) ? npg : 1))];
}

}  // namespace planefe::tools
