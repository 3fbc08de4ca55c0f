#include "solver/sparse_module.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "io/errors.hpp"
#include "solver/module_loader.hpp"
#include "platform/environment.hpp"
#include "platform/workers.hpp"

namespace planefe {
namespace {

// The BLAS of the factorisation reserves some 2.5 GB for its buffers when it
// is loaded.
constexpr unsigned long long BLAS_ROOM = 3ULL << 30;

const SparseApi* load(std::string& why) {
    // The BLAS sets up its threads and buffers when it is loaded, from this
    // count; the factorisation uses this many whatever the run's thread count
    // (its results would change with it). The OpenMP runtime, loaded with
    // it, takes its limit of threads from the environment too: the
    // supernodal factorisation's own regions ask for 4 threads, and a runtime
    // that alternated between those and the BLAS's fewer would end and start
    // threads at every region (on 2 processors the factorisation took 7
    // times as long).
    const std::string threads = std::to_string(sparse_module_blas_threads());
    set_for_libraries("OPENBLAS_NUM_THREADS", threads.c_str());
    set_for_libraries("OMP_THREAD_LIMIT", threads.c_str());
    void* entry = load_module("libplanefe_sparse.so", PLANEFE_SPARSE_MODULE, "planefe_sparse_api", why);
    return entry ? reinterpret_cast<const SparseApi* (*)()>(entry)() : nullptr;
}

}  // namespace

int sparse_module_blas_threads() {
    static const int threads = sparse_blas_threads(available_processors());
    return threads;
}

const SparseApi& sparse_module() {
    static std::once_flag once;
    static const SparseApi* api = nullptr;
    static bool no_room = false;
    static std::string why;
    std::call_once(once, [] {
        no_room = !limits_leave_room(BLAS_ROOM);
        if (!no_room) api = load(why);
    });
    if (no_room) throw std::bad_alloc();
    if (!api)
        throw IoError{E_LIBRARY, "LOAD", "libplanefe_sparse.so",
                      "the sparse solver's library cannot be loaded (" + why +
                          "); scripts/install-deps.sh installs what it needs"};
    return *api;
}

}  // namespace planefe
