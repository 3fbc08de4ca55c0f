/*
 * Lifts the process's soft RLIMIT_NOFILE to its hard value, which needs no privilege.
 */
#include "platform/open_files.hpp"

#include <sys/resource.h>

namespace planefe {

void allow_open_files_to_the_hard_limit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == r.rlim_max) return;
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

}  // namespace planefe
