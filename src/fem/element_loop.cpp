/*
 * Overlaps two stages of work on batches of elements. Compute tasks fill one half of the slots and
 * its fault flags while a single commit task reads the other half, and the halves swap with each
 * round's parity. The caller's work area is used only by the commit stage.
 */
#include "fem/element_loop.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/fpe.hpp"
#include "platform/workers.hpp"

namespace planefe {

// Needs how.batch to be at least 1; zero elements still give 1, so the divisions by the size hold.
int batch_size(int nelems, const ElementBatches& how) { return std::clamp(nelems, 1, how.batch); }

void for_each_element(int nelems, const ElementBatches& how, ElementWork& W, const ElementCompute& compute,
                      const ElementCommit& commit) {
    const int size = batch_size(nelems, how);
    const int task = how.task;
    // One char per slot, not packed bits, lets threads flag neighbouring slots without a data
    // race.
    std::vector<char> faulted(2 * static_cast<std::size_t>(size), 0);
    // With size 4, element 6 of batch 1 gets slot 4 + (6 - 1 - 4) = 5.
    auto slot_of = [&](int k, int e) { return (k % 2) * size + (e - 1 - k * size); };
    auto compute_task = [&](int k, int first, int last, int t) {
        ElementWork w;
        FaultWatch watch;
        int e1 = std::min(last, first + (t + 1) * task - 1);
        for (int e = first + t * task; e <= e1; ++e) {
            int slot = slot_of(k, e);
            watch.clear();
            compute(e, slot, w);
            faulted[static_cast<std::size_t>(slot)] = watch.raised();
        }
    };
    auto commit_batch = [&](int k, int first, int last) {
        for (int e = first; e <= last; ++e) {
            int slot = slot_of(k, e);
            // Only goes on without a fault when the traps are not armed here.
            if (faulted[static_cast<std::size_t>(slot)]) compute(e, slot, W);
            commit(e, slot);
        }
    };
    Workers threads(std::min(thread_count(), (size + task - 1) / task + 1));
    int batches = (nelems + size - 1) / size;
    // Round k computes batch k and, first of its tasks, commits batch k - 1.
    for (int k = 0; k <= batches; ++k) {
        int first = k * size + 1, last = std::min(nelems, first + size - 1);
        int before = first - size, before_last = std::min(nelems, first - 1);
        // The extra last round only commits; with no elements it is round 0 and does nothing.
        if (k == batches) {
            if (k > 0) commit_batch(k - 1, before, before_last);
            break;
        }
        int commits = k > 0 ? 1 : 0;
        threads.run((last - first + task) / task + commits, [&](int t) {
            if (t < commits)
                commit_batch(k - 1, before, before_last);
            else
                compute_task(k, first, last, t - commits);
        });
    }
}

}  // namespace planefe
