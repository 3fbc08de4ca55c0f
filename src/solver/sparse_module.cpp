#include "solver/sparse_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "io/errors.hpp"

namespace planefe {
namespace {

// Beside the executable first (a build folder holds both), then where the
// build put it.
std::string module_path_beside_executable() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1) + "libplanefe_sparse.so";
}

const SparseApi* load(std::string& why) {
    // The BLAS sets up its threads and buffers when it is loaded, from this
    // count; the factorisation uses this many whatever the run's thread count
    // (its results would change with it).
    ::setenv("OPENBLAS_NUM_THREADS", "4", 1);
    for (const std::string& path : {module_path_beside_executable(), std::string(PLANEFE_SPARSE_MODULE)}) {
        if (path.empty()) continue;
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            if (why.empty()) why = ::dlerror();
            continue;
        }
        auto entry = reinterpret_cast<const SparseApi* (*)()>(::dlsym(h, "planefe_sparse_api"));
        if (entry) return entry();
        why = path + " has no entry point";
    }
    return nullptr;
}

}  // namespace

const SparseApi& sparse_module() {
    static std::once_flag once;
    static const SparseApi* api = nullptr;
    static std::string why;
    std::call_once(once, [] { api = load(why); });
    if (!api)
        throw IoError{E_LIBRARY, "LOAD", "libplanefe_sparse.so",
                      "the sparse solver's library cannot be loaded (" + why +
                          "); scripts/install-deps.sh installs what it needs"};
    return *api;
}

}  // namespace planefe
