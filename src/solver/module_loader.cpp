/*
 * Opens a solver library at run time, trying the executable's own folder before the build path,
 * and returns the address of its entry function. Separately, it compares the process's current
 * memory use with its soft limits; the two functions share no state.
 */
#include "solver/module_loader.hpp"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <fstream>

namespace planefe {
namespace {

std::string beside_executable(const std::string& file) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink writes no terminating null, so the string takes its length from n.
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
            // Keeps the first path's error when both fail to open; a library that opens without
            // the entry replaces it below.
            if (why.empty()) why = ::dlerror();
            continue;
        }
        if (void* f = ::dlsym(h, entry)) return f;
        why = path + " has no entry point";
    }
    return nullptr;
}

bool limits_leave_room(unsigned long long bytes) {
    // /proc/self/statm: total program size, then resident, shared, text, library, data + stack (pages).
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    std::ifstream("/proc/self/statm") >> size >> resident >> shared >> text >> lib >> data;
    const unsigned long long page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    auto room = [&](int resource, unsigned long long used_pages) {
        rlimit r{};
        if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return true;
        const unsigned long long used = used_pages * page;
        // Testing the limit against the use first keeps the unsigned subtraction from wrapping:
        // limit 8, used 9 would otherwise leave a huge room.
        return r.rlim_cur > used && r.rlim_cur - used >= bytes;
    };
    return room(RLIMIT_AS, size) && room(RLIMIT_DATA, data);
}

}  // namespace planefe
