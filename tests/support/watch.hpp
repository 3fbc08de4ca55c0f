// Watches a folder for writes to its files, so that a test can act on a
// child process at the moment it writes a file (to signal it meanwhile).
#pragma once

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/process.hpp"

namespace support {

// The calling thread at real-time priority while the object lives, where the
// system grants it (the tests run as root): a watcher woken by the event it
// waits for then runs at once, however busy the machine, instead of after
// the child it watches has gone on. Children forked meanwhile do not inherit it.
struct Urgent {
    int policy = sched_getscheduler(0);
    sched_param old{};
    bool raised = false;
    Urgent() {
        sched_getparam(0, &old);
        sched_param p{};
        p.sched_priority = 1;
        raised = sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0;
    }
    ~Urgent() {
        if (raised) sched_setscheduler(0, policy, &old);
    }
    Urgent(const Urgent&) = delete;
    Urgent& operator=(const Urgent&) = delete;
};

struct FolderWatch {
    int fd = -1;
    explicit FolderWatch(const std::string& dir) {
        fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_MODIFY) < 0)
            throw std::runtime_error("inotify cannot watch " + dir);
    }
    ~FolderWatch() { ::close(fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits until a file whose name begins with `prefix` is written; false when
    // process `pid` ends first or `seconds` pass.
    bool wait_for(const std::string& prefix, pid_t pid, int seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        alignas(inotify_event) char buf[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                for (ssize_t at = 0; at < n;) {
                    const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + at);
                    if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) return true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            // Ended, but left to be collected by whoever waits for it.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return false;
        }
        return false;
    }
};

// Runs `exe` and sends it `sig` at its first write to a file of `dir` whose
// name begins with `prefix`; `reset` sets the folder up before each run. A
// run that outpaces the signal (it ended by itself, or `finished` says its
// outputs are complete: the signal came after them) proves nothing: it is
// tried again, up to three times. The outcome of the run that the signal
// reached while it wrote, if any did.
inline std::optional<Result> signalled_while_writing(const std::string& exe, const std::string& dir,
                                                     const Options& opt, const std::string& prefix, int sig,
                                                     const std::function<void()>& reset,
                                                     const std::function<bool()>& finished) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        reset();
        FolderWatch watch(dir);
        detail::Child child = start(exe, dir, "\n\n", opt);
        bool seen = false;
        {
            Urgent urgent;
            seen = watch.wait_for(prefix, child.pid, 300);
            if (seen) ::kill(child.pid, sig);
        }
        Result r = wait(child);
        if (seen && r.status != 0 && !finished()) return r;
    }
    return std::nullopt;
}

}  // namespace support
