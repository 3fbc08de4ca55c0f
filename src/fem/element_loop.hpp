// The one loop for work over elements (assembly, recovery, the tools' nodal
// stresses): the elements of a batch computed by all threads with the traps
// masked, each element watched; then, in element order on one thread while
// the other threads compute the next batch, each element committed, one that
// faulted first computed again on that thread with the traps armed, where
// the run ends as it would on one thread. So what is committed is committed
// in element order, and a fault is the first in written order, whatever the
// thread count.
#pragma once

#include <functional>

#include "fem/work_area.hpp"

namespace planefe {

// How the elements are shared out: at most `batch` elements between two
// commits, `task` elements per task of a thread.
struct ElementBatches {
    int batch;
    int task;
};

// The elements per batch for nelems elements (at least 1); a computed
// element's slot is below twice that: two batches' slots alternate, the one
// being committed and the one being computed.
int batch_size(int nelems, const ElementBatches& how);

// compute(e, slot, w) for each element e = 1..nelems, on any thread, with a
// work area of its thread; commit(e, slot) for each in element order, on one
// thread, after compute(e, slot, W) again there for an element whose
// computation raised a trapped exception (W is the caller's work area).
using ElementCompute = std::function<void(int e, int slot, ElementWork& w)>;
using ElementCommit = std::function<void(int e, int slot)>;
void for_each_element(int nelems, const ElementBatches& how, ElementWork& W, const ElementCompute& compute,
                      const ElementCommit& commit);

}  // namespace planefe
