#include "fem/assembly.hpp"

#include <algorithm>

#include "fem/element_kinds.hpp"
#include "fem/materials.hpp"
#include "platform/progress.hpp"

namespace planefe {

namespace {

void warn_folded(const Model& M, int e, std::FILE* warn) { std::fprintf(warn, kind_of(M, e).folded_warning, e); }

// What assembly keeps of element e: its area, volume and nodal volume shares.
void keep_sizes(Results& R, int e, const ElementSizes& s) {
    R.AREA(e) = s.AREA;
    R.VOLUME(e) = s.VOLUME;
    for (int k = 1; k <= MAX_ELEMENT_NODES; ++k) R.VSHARE(k, e) = s.VSHARE[k];
}

// Element e computed into its slot, or taken as the system computed it: its
// sizes kept, and its records placed in the streams at `record` when they
// are kept.
void compute_element(const Model& M, const GlobalSystem& K, int e, ElementWork& w, Results& R,
                     const std::vector<std::size_t>& record, ElementSlots& S, int slot) {
    AssembledElement done;
    S.elsewhere[static_cast<std::size_t>(slot)] = K.assembled_elsewhere(e, done);
    if (S.elsewhere[static_cast<std::size_t>(slot)]) {
        keep_sizes(R, e, done.sizes);
        S.folded[static_cast<std::size_t>(slot)] = done.folded;
        return;
    }
    keep_sizes(R, e, compute_into(M, e, w, S, slot));
    if (!R.keep_records) return;
    int nedof = 2 * M.nodes_of(e);
    std::size_t at = record[static_cast<std::size_t>(e - 1)];
    std::size_t per_point = static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e))) * nedof);
    for (int p = 0; p < points_of(M, e); ++p) {
        std::size_t from = static_cast<std::size_t>(p) * ElementWork::RECORD;
        std::copy_n(w.BREC + from, per_point, R.BSTREAM.data() + at);
        std::copy_n(w.DBREC + from, per_point, R.DBSTREAM.data() + at);
        at += per_point;
    }
}

}  // namespace

void ASSEMBLE(const Model& M, GlobalSystem& K, ElementWork& W, Results& R, std::FILE* warn) {
    K.clear(M);
    R.start(M.NELEMS);
    // Where each element's records begin in the streams, which are sized up
    // front: the elements of a batch place theirs at once.
    std::vector<std::size_t> record;
    if (R.keep_records) {
        record = record_offsets(M);
        R.BSTREAM.resize(record.back());
        R.DBSTREAM.resize(record.back());
    }
    // The elements computed by all threads; their warnings written and their
    // KE added in element order, so that every entry of the system is summed
    // in element order whatever the thread count, and a fault of the scatter
    // comes before those of later elements.
    ElementSlots S(batch_size(M.NELEMS, ASSEMBLY_BATCHES));
    for_each_element(
        M.NELEMS, ASSEMBLY_BATCHES, W, [&](int e, int slot, ElementWork& w) { compute_element(M, K, e, w, R, record, S, slot); },
        [&](int e, int slot) {
            if (S.folded[static_cast<std::size_t>(slot)]) warn_folded(M, e, warn);
            if (!S.elsewhere[static_cast<std::size_t>(slot)]) SCATTER_KE(M, e, S.ke(slot), 2 * M.nodes_of(e), K);
            progress_advance();
        });
    std::fflush(warn);
}

ElementSlots::ElementSlots(int batch)
    : batch(static_cast<std::size_t>(batch)), folded(2 * this->batch), elsewhere(2 * this->batch) {
    for (std::vector<double>& k : KE) k.resize(this->batch * KE_SIZE);
}

double* ElementSlots::ke(int slot) {
    std::size_t s = static_cast<std::size_t>(slot);
    return KE[s / batch].data() + (s % batch) * KE_SIZE;
}

ElementSizes compute_into(const Model& M, int e, ElementWork& w, ElementSlots& S, int slot) {
    ElementSizes sizes = element_matrices(M, e, w);
    S.folded[static_cast<std::size_t>(slot)] = element_folded(M, e, w);
    int nedof = 2 * M.nodes_of(e);
    double* ke = S.ke(slot);
    for (int c = 0; c < nedof; ++c)
        for (int a = 0; a < nedof; ++a) ke[c * nedof + a] = w.KE.a[c * ElementWork::KE_ROWS + a];
    return sizes;
}

void SCATTER_KE(const Model& M, int e, const double* KE, int ld, GlobalSystem& K) { K.add_element(M, e, KE, ld); }

}  // namespace planefe
