/*
 * Makes division by zero, overflow and invalid operations end the process with a message and exit
 * status 1. FaultTrap installs the SIGFPE handler and arms its own thread; other threads call
 * arm_this_thread, which follows g_armed. FaultWatch and QuietFloat mask the traps for a scope and
 * then put back the mask they found.
 */
#include "platform/fpe.hpp"

#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/cleanup.hpp"
#include "platform/progress.hpp"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace planefe {
namespace {

constexpr int TRAPPED = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

volatile std::sig_atomic_t g_written = 0;
volatile std::sig_atomic_t g_armed = 0;
int g_console_fd = -1;

void put(int fd, const char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t k = ::write(fd, s, n);
        if (k <= 0) return;
        s += k;
        n -= static_cast<std::size_t>(k);
    }
}

std::atomic_flag g_reporting = ATOMIC_FLAG_INIT;

void on_fault(int, siginfo_t* info, void*) {
    // Several worker threads may fault at once: the first one reports and
    // ends the process, the others wait for the end.
    if (g_reporting.test_and_set()) {
        // pause() returns after a handled signal, hence the loop; leaving the handler would run
        // the faulting instruction again.
        for (;;) ::pause();
    }
    const char* kind = "invalid";
    if (info->si_code == FPE_FLTDIV || info->si_code == FPE_INTDIV) kind = "divide by zero";
    if (info->si_code == FPE_FLTOVF) kind = "overflow";
    progress_hide_from_signal();
    remove_held_files();
    if (g_written && g_console_fd >= 0) put(g_console_fd, "\n");
    put(2, "\nrun-time error F6400: floating-point fault\n- floating-point error: ");
    put(2, kind);
    put(2, "\n");
    ::_exit(1);
}

}  // namespace

FaultTrap::FaultTrap(bool on, std::FILE* console) : on_(on) {
    if (!on_) return;
    g_console_fd = console ? ::fileno(console) : -1;
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);
    // Flags left by earlier masked work go first: on the x87 unit, unmasking an exception whose
    // flag is set faults at the next floating-point instruction.
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(TRAPPED);
    g_armed = 1;
}

FaultTrap::~FaultTrap() {
    if (!on_) return;
    fedisableexcept(TRAPPED);
    g_armed = 0;
}

void arm_this_thread() {
    if (g_armed) {
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(TRAPPED);
    }
}

void console_written() { g_written = 1; }

}  // namespace planefe

namespace planefe {

// Keeps just the trapped exceptions armed in this thread, 0 for none.
FaultWatch::FaultWatch() : masked_(fegetexcept() & TRAPPED) {
    if (masked_) fedisableexcept(masked_);
    clear();
}

FaultWatch::~FaultWatch() {
    if (masked_) {
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(masked_);
    }
}

void FaultWatch::clear() {
    if (masked_) feclearexcept(masked_);
}

// A masked exception only sets its flag, which stays set until cleared, so one test after the unit
// covers its operations.
bool FaultWatch::raised() const { return masked_ && fetestexcept(masked_) != 0; }

QuietFloat::QuietFloat() : saved_(fegetexcept()) {
    if (saved_) fedisableexcept(saved_);
}

QuietFloat::~QuietFloat() {
    if (saved_) {
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(saved_);
    }
}

#if defined(__SSE2__)
// MXCSR: flush to zero (bit 15) and denormals are zero (bit 6).
constexpr unsigned SUBNORMALS_AS_ZERO = 0x8040;
unsigned flush_subnormals() {
    unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | SUBNORMALS_AS_ZERO);
    return saved;
}
// Only the two mode bits come from saved; the other bits, exception flags among them, keep their
// present state.
void restore_subnormals(unsigned saved) { _mm_setcsr((_mm_getcsr() & ~SUBNORMALS_AS_ZERO) | (saved & SUBNORMALS_AS_ZERO)); }
#else
unsigned flush_subnormals() { return 0; }
void restore_subnormals(unsigned) {}
#endif

}  // namespace planefe
