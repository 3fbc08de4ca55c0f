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
// held slots, whose paths were written before they became held. Slots are
// added as files are held at once (a tool's outputs are all open together,
// two for each result set) and never freed, so that the handler can walk
// them at any moment; each is put at the head of the list whole.
struct Slot {
    std::atomic<int> state{0};
    int index = 0;
    Slot* next = nullptr;
    char path[PATH_MAX];
};
std::atomic<Slot*> g_slots{nullptr};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");
static_assert(std::atomic<Slot*>::is_always_lock_free, "the handler walks the slots");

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
    for (Slot* s = g_slots.load(std::memory_order_acquire); s; s = s->next)
        if (s->state.load(std::memory_order_acquire) == 2) ::unlink(s->path);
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
    Slot* slot = nullptr;
    for (Slot* s = g_slots.load(std::memory_order_acquire); s && !slot; s = s->next) {
        int free = 0;
        if (s->state.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) slot = s;
    }
    if (!slot) {
        slot = new Slot;
        slot->state.store(1, std::memory_order_relaxed);
        Slot* head = g_slots.load(std::memory_order_acquire);
        do {
            slot->next = head;
            slot->index = head ? head->index + 1 : 0;
        } while (!g_slots.compare_exchange_weak(head, slot, std::memory_order_acq_rel));
    }
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    slot->state.store(2, std::memory_order_release);
    return slot->index;
}

void release_cleanup(int slot) {
    for (Slot* s = g_slots.load(std::memory_order_acquire); s; s = s->next)
        if (s->index == slot) s->state.store(0, std::memory_order_release);
}

}  // namespace planefe
