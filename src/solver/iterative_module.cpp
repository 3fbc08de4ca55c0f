/*
 * Loads the iterative solver's library once per process and hands out its function table;
 * separately, reads this process's place in an Open MPI launch from environment variables, without
 * calling MPI.
 */
#include "solver/iterative_module.hpp"

#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "io/errors.hpp"
#include "platform/environment.hpp"
#include "solver/module_loader.hpp"

namespace planefe {
namespace {

int environment_number(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    if (!v || !*v) return otherwise;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    // The whole value must be a number from 0 to 2^30 - 1: "4x", "-1" or an overflowing value
    // gives the fallback.
    return *end == '\0' && n >= 0 && n < (1L << 30) ? static_cast<int>(n) : otherwise;
}

}  // namespace

const IterativeApi& iterative_module() {
    static std::once_flag once;
    static const IterativeApi* api = nullptr;
    static std::string why;
    static bool no_room = false;
    // The throws stand after this call: an exception leaving it would keep the flag unset, and the
    // next caller would load again.
    std::call_once(once, [] {
        // The BLAS that the libraries load reserves a buffer of 128 MiB.
        constexpr unsigned long long BLAS_ROOM = 192ULL << 20;
        no_room = !limits_leave_room(BLAS_ROOM);
        if (no_room) return;
        // Each rank is one processor's worth of work: the BLAS that the
        // libraries load must not start threads of its own.
        set_for_libraries("OPENBLAS_NUM_THREADS", "1");
        set_for_libraries("OMP_NUM_THREADS", "1");
        void* entry = load_module("libplanefe_iterative.so", PLANEFE_ITERATIVE_MODULE, "planefe_iterative_api", why);
        api = entry ? reinterpret_cast<const IterativeApi* (*)()>(entry)() : nullptr;
    });
    // Tested before api, which is null in this case too.
    if (no_room) throw std::bad_alloc();
    if (!api)
        throw IoError{E_LIBRARY, "LOAD", "libplanefe_iterative.so",
                      "the iterative solver's library cannot be loaded (" + why +
                          "); scripts/install-deps.sh installs what it needs"};
    return *api;
}

Launch mpi_launch() {
    Launch l;
    l.size = environment_number("OMPI_COMM_WORLD_SIZE", 1);
    l.rank = environment_number("OMPI_COMM_WORLD_RANK", 0);
    l.local_size = environment_number("OMPI_COMM_WORLD_LOCAL_SIZE", 1);
    // An inconsistent pair, such as rank 2 with no size set (so 1), counts as a process started
    // alone.
    if (l.size < 1 || l.rank >= l.size) l = Launch{};
    if (l.local_size < 1 || l.local_size > l.size) l.local_size = l.size;
    return l;
}

}  // namespace planefe
