#include "fem/assembly.hpp"

#include <algorithm>

#include "fem/element_kinds.hpp"
#include "fem/materials.hpp"
#include "platform/fpe.hpp"
#include "platform/progress.hpp"
#include "platform/workers.hpp"

namespace planefe {

namespace {

void warn_folded(const Model& M, int e, std::FILE* warn) { std::fprintf(warn, kind_of(M, e).folded_warning, e); }

// What assembly keeps of element e: its area, volume and nodal volume shares.
void keep_sizes(Results& R, int e, const ElementSizes& s) {
    R.AREA(e) = s.AREA;
    R.VOLUME(e) = s.VOLUME;
    for (int k = 1; k <= MAX_ELEMENT_NODES; ++k) R.VSHARE(k, e) = s.VSHARE[k];
}

// One batch of elements computed by all threads: KE of each (its leading
// NEDOF x NEDOF block, column-major), whether it is folded, and whether its
// computation raised a trapped exception.
struct Batch {
    static constexpr int MOST = 4096;
    static constexpr int KE_SIZE = MAX_ELEMENT_DOF * MAX_ELEMENT_DOF;
    explicit Batch(int elements)
        : size(std::clamp(elements, 1, MOST)),
          KE(static_cast<std::size_t>(size) * KE_SIZE),
          folded(static_cast<std::size_t>(size)),
          faulted(static_cast<std::size_t>(size)) {}
    int size;
    std::vector<double> KE;
    std::vector<char> folded;
    std::vector<char> faulted;
};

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
    // The element routines of a batch run on all threads with the traps
    // masked, each element watched; then, in element order on one thread, an
    // element that faulted is computed again with the traps armed (the run
    // ends there as it would on one thread), its warning is written and its
    // KE added, while the other threads compute the next batch. So warnings
    // come in element order, every entry of the system is summed in element
    // order whatever the thread count, and a fault of the scatter comes
    // before those of later elements, which are masked.
    Batch B[2] = {Batch(M.NELEMS), Batch(M.NELEMS)};
    const int size = B[0].size;
    constexpr int TASK = 64;
    auto compute = [&](Batch& b, int first, int last, int t) {
        ElementWork w;
        FaultWatch watch;
        int e1 = std::min(last, first + (t + 1) * TASK - 1);
        for (int e = first + t * TASK; e <= e1; ++e) {
            std::size_t i = static_cast<std::size_t>(e - first);
            watch.clear();
            keep_sizes(R, e, element_matrices(M, e, w));
            b.folded[i] = element_folded(M, e, w);
            b.faulted[i] = watch.raised();
            int nedof = 2 * M.nodes_of(e);
            double* ke = b.KE.data() + i * Batch::KE_SIZE;
            for (int c = 0; c < nedof; ++c)
                for (int a = 0; a < nedof; ++a) ke[c * nedof + a] = w.KE.a[c * ElementWork::KE_ROWS + a];
            if (R.keep_records) {
                std::size_t at = record[static_cast<std::size_t>(e - 1)];
                std::size_t per_point = static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e))) * nedof);
                for (int p = 0; p < points_of(M, e); ++p) {
                    std::size_t from = static_cast<std::size_t>(p) * ElementWork::RECORD;
                    std::copy_n(w.BREC + from, per_point, R.BSTREAM.data() + at);
                    std::copy_n(w.DBREC + from, per_point, R.DBSTREAM.data() + at);
                    at += per_point;
                }
            }
        }
    };
    auto scatter = [&](Batch& b, int first, int last) {
        for (int e = first; e <= last; ++e) {
            std::size_t i = static_cast<std::size_t>(e - first);
            const double* ke = b.KE.data() + i * Batch::KE_SIZE;
            int ld = 2 * M.nodes_of(e);
            if (b.faulted[i]) {
                // Only reached without a fault when the traps were not armed here.
                keep_sizes(R, e, element_matrices(M, e, W));
                b.folded[i] = element_folded(M, e, W);
                ke = W.KE.a;
                ld = ElementWork::KE_ROWS;
            }
            if (b.folded[i]) warn_folded(M, e, warn);
            SCATTER_KE(M, e, ke, ld, K);
            progress_advance();
        }
    };
    Workers threads(std::min(thread_count(), (size + TASK - 1) / TASK + 1));
    int batches = (M.NELEMS + size - 1) / size;
    // Round k computes batch k and, first of its tasks, scatters batch k - 1.
    for (int k = 0; k <= batches; ++k) {
        int first = k * size + 1, last = std::min(M.NELEMS, first + size - 1);
        int before = first - size, before_last = std::min(M.NELEMS, first - 1);
        if (k == batches) {
            if (k > 0) scatter(B[(k - 1) % 2], before, before_last);
            break;
        }
        int scatters = k > 0 ? 1 : 0;
        threads.run((last - first + TASK) / TASK + scatters, [&](int t) {
            if (t < scatters)
                scatter(B[(k - 1) % 2], before, before_last);
            else
                compute(B[k % 2], first, last, t - scatters);
        });
    }
    std::fflush(warn);
}

void SCATTER_KE(const Model& M, int e, const double* KE, int ld, GlobalSystem& K) { K.add_element(M, e, KE, ld); }

}  // namespace planefe
