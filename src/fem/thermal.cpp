/*
 * Turns a load case's nodal temperature changes into forces on the right-hand side. For a heated
 * element the matrices are formed first, and the point loop then combines their records in the
 * work area with the temperature interpolated at the same point. The forces wait in a slot of the
 * element's own until a second callback adds them to F, so the callback that computes never writes
 * to the shared vector.
 */
#include "fem/thermal.hpp"

#include <vector>

#include "fem/element.hpp"
#include "fem/element_loop.hpp"
#include "fem/materials.hpp"

namespace planefe {

bool element_heated(const Model& M, const CaseLoads& L, int e) {
    if (!L.thermal() || M.alpha(M.ELMAT(e)) == 0.0) return false;
    for (int k = 1; k <= M.nodes_of(e); ++k)
        if (L.DT(M.CONNEC(k, e)) != 0.0) return true;
    return false;
}

double point_temperature(const ElementKindRow& row, const ElementRule& rule, int p, int nodes, const double* dt,
                         ElementWork& W) {
    row.shape(rule.XIP[p - 1], rule.ETAP[p - 1], W);
    double t = 0.0;
    for (int k = 1; k <= nodes; ++k) t = t + W.SHAPE(k, 1) * dt[k];
    return t;
}

namespace {

// The equivalent nodal forces fe[1..NEDOF] of heated element e.
void element_thermal_forces(const Model& M, const CaseLoads& L, int e, ElementWork& W, double* fe) {
    int nn = M.nodes_of(e);
    ElementMaterial mat = element_material(M, e);
    // This must come before the point loop, which reads the DBREC and DVP records it leaves in W.
    element_matrices(M, e, W);
    const ElementKindRow& row = kind_of(M, e);
    const ElementRule& rule = rule_of(row, M.NPGAUSS(e));
    double dt[MAX_ELEMENT_NODES + 1] = {};
    for (int k = 1; k <= nn; ++k) dt[k] = L.DT(M.CONNEC(k, e));
    int nstr = nstr_of(mat.type), nedof = 2 * nn;
    // Slots are used again by later batches, so the sums must start from zero.
    for (int a = 1; a <= nedof; ++a) fe[a] = 0.0;
    for (int p = 1; p <= row.points(M.NPGAUSS(e)); ++p) {
        double eps0[4];
        THERMAL_STRAIN(mat, point_temperature(row, rule, p, nn, dt, W), eps0);
        // A record is stored row by row, nedof values to a row: with nedof 6, row 2 and degree of
        // freedom 3 are at db[8].
        const double* db = W.DBREC + static_cast<std::size_t>(p - 1) * ElementWork::RECORD;
        for (int a = 1; a <= nedof; ++a) {
            double s = 0.0;
            for (int k = 1; k <= nstr; ++k) s = s + db[(k - 1) * nedof + (a - 1)] * eps0[k - 1];
            fe[a] = fe[a] + W.DVP[p - 1] * s;
        }
    }
}

constexpr ElementBatches BATCHES{4096, 64};

}  // namespace

void THERMAL_LOADS(const Model& M, const CaseLoads& L, ElementWork& W, double* F) {
    if (!L.thermal()) return;
    // Each element's forces formed by all threads, added in element order.
    constexpr int STRIDE = MAX_ELEMENT_DOF + 1;
    int batch = batch_size(M.NELEMS, BATCHES);
    std::vector<double> slots(2 * static_cast<std::size_t>(batch) * STRIDE);
    // One char per slot, not a vector<bool>, whose packed bits threads could not set
    // independently.
    std::vector<char> heated(2 * static_cast<std::size_t>(batch));
    for_each_element(
        M.NELEMS, BATCHES, W,
        [&](int e, int slot, ElementWork& w) {
            bool h = element_heated(M, L, e);
            heated[static_cast<std::size_t>(slot)] = h;
            if (h) element_thermal_forces(M, L, e, w, slots.data() + static_cast<std::size_t>(slot) * STRIDE);
        },
        [&](int e, int slot) {
            if (!heated[static_cast<std::size_t>(slot)]) return;
            const double* fe = slots.data() + static_cast<std::size_t>(slot) * STRIDE;
            for (int k = 1; k <= M.nodes_of(e); ++k) {
                int N = M.CONNEC(k, e);
                // Node N owns equations 2N-1 and 2N, which F holds from index 0: node 3 adds to
                // F[4] and F[5].
                F[2 * N - 2] += fe[2 * k - 1];
                F[2 * N - 1] += fe[2 * k];
            }
        });
}

}  // namespace planefe
