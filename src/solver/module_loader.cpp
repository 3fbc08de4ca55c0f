#include "solver/module_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace planefe {
namespace {

std::string beside_executable(const std::string& file) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1) + file;
}

}  // namespace

void* load_module(const std::string& file, const std::string& built, const char* entry, std::string& why) {
    for (const std::string& path : {beside_executable(file), built}) {
        if (path.empty()) continue;
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            if (why.empty()) why = ::dlerror();
            continue;
        }
        if (void* f = ::dlsym(h, entry)) return f;
        why = path + " has no entry point";
    }
    return nullptr;
}

}  // namespace planefe
