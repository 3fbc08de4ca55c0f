#include "fem/assembly.hpp"

#include <algorithm>

#include "fem/element_kinds.hpp"
#include "fem/element_loop.hpp"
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

// KE of each element of two batches in its slot (its leading NEDOF x NEDOF
// block, column-major) and whether it is folded. Each batch's matrices are a
// block of their own, as they always were: the C library raises its mapping
// threshold to the size of a freed block, and one block of both batches had
// it serve the solver's later blocks from its heap, 13 MB more at the peak of
// a dense run of 2500 elements.
struct Slots {
    static constexpr int KE_SIZE = MAX_ELEMENT_DOF * MAX_ELEMENT_DOF;
    explicit Slots(int batch) : batch(static_cast<std::size_t>(batch)), folded(2 * this->batch) {
        for (std::vector<double>& k : KE) k.resize(this->batch * KE_SIZE);
    }
    std::size_t batch;
    std::vector<double> KE[2];
    std::vector<char> folded;
    double* ke(int slot) {
        std::size_t s = static_cast<std::size_t>(slot);
        return KE[s / batch].data() + (s % batch) * KE_SIZE;
    }
};

// A batch keeps every thread busy while one of them scatters the batch before.
constexpr ElementBatches BATCHES{4096, 64};

// Element e computed into its slot: its sizes kept, and its records placed
// in the streams at `record` when they are kept.
void compute_element(const Model& M, int e, ElementWork& w, Results& R, const std::vector<std::size_t>& record,
                     Slots& S, int slot) {
    keep_sizes(R, e, element_matrices(M, e, w));
    S.folded[static_cast<std::size_t>(slot)] = element_folded(M, e, w);
    int nedof = 2 * M.nodes_of(e);
    double* ke = S.ke(slot);
    for (int c = 0; c < nedof; ++c)
        for (int a = 0; a < nedof; ++a) ke[c * nedof + a] = w.KE.a[c * ElementWork::KE_ROWS + a];
    if (!R.keep_records) return;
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
    Slots S(batch_size(M.NELEMS, BATCHES));
    for_each_element(
        M.NELEMS, BATCHES, W, [&](int e, int slot, ElementWork& w) { compute_element(M, e, w, R, record, S, slot); },
        [&](int e, int slot) {
            if (S.folded[static_cast<std::size_t>(slot)]) warn_folded(M, e, warn);
            SCATTER_KE(M, e, S.ke(slot), 2 * M.nodes_of(e), K);
            progress_advance();
        });
    std::fflush(warn);
}

void SCATTER_KE(const Model& M, int e, const double* KE, int ld, GlobalSystem& K) { K.add_element(M, e, KE, ld); }

}  // namespace planefe
