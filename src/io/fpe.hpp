// Floating-point faults (division by zero, overflow, invalid operation) end
// the run at once with the error report; underflow and inexact results pass.
#pragma once

#include <cstdio>

namespace planefe {

// Arms the trap for the calling thread while the object lives.
class FaultTrap {
public:
    FaultTrap(bool on, std::FILE* console);
    ~FaultTrap();
    FaultTrap(const FaultTrap&) = delete;
    FaultTrap& operator=(const FaultTrap&) = delete;

private:
    bool on_;
};

// The exceptions armed for the run (0 when none); worker threads arm the same.
int armed_exceptions();
void arm_this_thread();

// Tells the fault handler that the console has shown something, so that its
// last line is ended before the process exits.
void console_written();

// An ordering point for arithmetic that may trap. Each value passed is
// computed before it and read afresh after it, and every store before it is
// done, so the optimiser can neither sink a possibly faulting operation below
// it (into the one branch that uses its result, say) nor hoist one above it.
// A fault then names the first faulting operation in written order, in every
// build.
inline void fp_pin(double& x) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("" : "+x"(x)::"memory");
#elif defined(__aarch64__)
    asm volatile("" : "+w"(x)::"memory");
#else
    asm volatile("" : "+m"(x)::"memory");
#endif
}

template <class... T>
inline void fp_order(T&... x) {
    (fp_pin(x), ...);
    asm volatile("" ::: "memory");
}

// Masks the trapped exceptions while library code that may raise them in its
// own work (number conversion) runs; restores the mask afterwards.
class QuietFloat {
public:
    QuietFloat();
    ~QuietFloat();
    QuietFloat(const QuietFloat&) = delete;
    QuietFloat& operator=(const QuietFloat&) = delete;

private:
    int saved_;
};

}  // namespace planefe
