#include "platform/cleanup.hpp"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/progress.hpp"

namespace planefe {
namespace {

// A slot is free (0), being filled (1) or held (2). The handler reads only
// held slots, whose paths were written before they became held.
constexpr int SLOTS = 16;
struct Slot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
Slot g_slots[SLOTS];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void remove_and_reraise(int sig) {
    int saved = errno;
    progress_hide_from_signal();
    remove_held_files();
    // The disposition is back to its default (SA_RESETHAND): the signal,
    // blocked while this runs, ends the process as soon as the handler returns.
    ::raise(sig);
    errno = saved;
}

}  // namespace

void remove_held_files() {
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.path);
}

void install_signal_cleanup() {
    for (int sig : SIGNALS) {
        struct sigaction old {};
        // A signal the process was started with ignored stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_and_reraise;
        sigemptyset(&sa.sa_mask);
        for (int other : SIGNALS) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

int hold_for_cleanup(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int k = 0; k < SLOTS; ++k) {
        int free = 0;
        if (!g_slots[k].state.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) continue;
        std::memcpy(g_slots[k].path, path.c_str(), path.size() + 1);
        g_slots[k].state.store(2, std::memory_order_release);
        return k;
    }
    return -1;
}

void release_cleanup(int slot) {
    if (slot >= 0 && slot < SLOTS) g_slots[slot].state.store(0, std::memory_order_release);
}

}  // namespace planefe
