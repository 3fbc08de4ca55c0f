#include "fem/assembly.hpp"

#include <algorithm>

#include "fem/materials.hpp"
#include "fem/quad.hpp"
#include "fem/quadratic.hpp"
#include "fem/triangle.hpp"
#include "io/fpe.hpp"
#include "io/progress.hpp"
#include "io/workers.hpp"

namespace planefe {

bool element_matrices(const Model& M, int e, ElementWork& W, Results& R) {
    int m = M.ELMAT(e);
    MATERIAL_D(M.ANTYPE(m), M.E(m), M.NU(m), W);
    for (double& k : W.KE.a) k = 0.0;
    int nn = M.nodes_of(e);
    if (nn == TRIANGLE) return TRIANGLE_KE(M, e, W, R);
    if (nn == QUAD) return QUAD_KE(M, e, W, R);
    if (quadratic_kind(nn)) return QUADRATIC_KE(M, e, W, R);
    return false;
}

namespace {

void warn_folded(const Model& M, int e, std::FILE* warn) {
    int nn = M.nodes_of(e);
    if (nn == TRIANGLE)
        std::fprintf(warn, "warning: triangle %d is numbered clockwise; its strains and stresses change sign\n", e);
    else if (nn == TRIANGLE6)
        std::fprintf(warn,
                     "warning: triangle %d has det J not positive at an integration point "
                     "(clockwise or distorted)\n",
                     e);
    else
        std::fprintf(warn,
                     "warning: quadrilateral %d has det J not positive at a Gauss point "
                     "(clockwise or distorted)\n",
                     e);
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
    std::vector<std::size_t> record(R.keep_records ? static_cast<std::size_t>(M.NELEMS) + 1 : 0, 0);
    if (R.keep_records) {
        for (int e = 1; e <= M.NELEMS; ++e)
            record[static_cast<std::size_t>(e)] =
                record[static_cast<std::size_t>(e - 1)] + static_cast<std::size_t>(points_of(M, e)) *
                                                               static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e)))) *
                                                               static_cast<std::size_t>(2 * M.nodes_of(e));
        R.BSTREAM.data.resize(record.back());
        R.DBSTREAM.data.resize(record.back());
    }
    bool streamed = R.stream_records;
    R.stream_records = false;
    // The element routines of a batch run on all threads with the traps
    // masked, each element watched; then, in element order on this thread,
    // an element that faulted is computed again with the traps armed (the run
    // ends there as it would on one thread), its warning is written and its
    // KE added. So warnings come in element order, every entry of the
    // system is summed in element order whatever the thread count, and a
    // fault of the scatter comes before those of later elements.
    Batch B(M.NELEMS);
    constexpr int TASK = 64;
    Workers threads(std::min(thread_count(), (B.size + TASK - 1) / TASK));
    for (int first = 1; first <= M.NELEMS; first += B.size) {
        int last = std::min(M.NELEMS, first + B.size - 1);
        threads.run((last - first + TASK) / TASK, [&](int t) {
            ElementWork w;
            FaultWatch watch;
            int e1 = std::min(last, first + (t + 1) * TASK - 1);
            for (int e = first + t * TASK; e <= e1; ++e) {
                std::size_t i = static_cast<std::size_t>(e - first);
                watch.clear();
                B.folded[i] = element_matrices(M, e, w, R);
                B.faulted[i] = watch.raised();
                int nedof = 2 * M.nodes_of(e);
                double* ke = B.KE.data() + i * Batch::KE_SIZE;
                for (int b = 0; b < nedof; ++b)
                    for (int a = 0; a < nedof; ++a) ke[b * nedof + a] = w.KE.a[b * ElementWork::KE_ROWS + a];
                if (R.keep_records) {
                    std::size_t at = record[static_cast<std::size_t>(e - 1)];
                    std::size_t per_point = static_cast<std::size_t>(nstr_of(M.ANTYPE(M.ELMAT(e))) * nedof);
                    for (int p = 0; p < points_of(M, e); ++p) {
                        std::size_t from = static_cast<std::size_t>(p) * ElementWork::RECORD;
                        std::copy_n(w.BREC + from, per_point, R.BSTREAM.data.data() + at);
                        std::copy_n(w.DBREC + from, per_point, R.DBSTREAM.data.data() + at);
                        at += per_point;
                    }
                }
            }
        });
        for (int e = first; e <= last; ++e) {
            std::size_t i = static_cast<std::size_t>(e - first);
            const double* ke = B.KE.data() + i * Batch::KE_SIZE;
            int ld = 2 * M.nodes_of(e);
            if (B.faulted[i]) {
                // Only reached without a fault when the traps were not armed here.
                B.folded[i] = element_matrices(M, e, W, R);
                ke = W.KE.a;
                ld = ElementWork::KE_ROWS;
            }
            if (B.folded[i]) warn_folded(M, e, warn);
            K.add_element(M, e, ke, ld);
            progress_advance();
        }
    }
    R.stream_records = streamed;
    std::fflush(warn);
}

void SCATTER_KE(const Model& M, int e, const ElementWork& W, GlobalSystem& K) {
    K.add_element(M, e, W.KE.a, ElementWork::KE_ROWS);
}

}  // namespace planefe
