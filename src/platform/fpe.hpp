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

// Arms the run's traps (none when the run has not armed them) in the calling
// thread: worker threads arm the same as the run.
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

// Work shared by many threads runs with the traps masked, one unit (an
// element) at a time: the unit is checked afterwards for a trapped exception,
// and the caller does the first such unit again, in written order, on its own
// thread with the traps armed. The same operations on the same values raise
// the same exceptions, so the run ends at the operation, and with the
// message, that a run on one thread meets first, whatever the thread count.
// Without armed traps it is idle and raised() is false.
class FaultWatch {
public:
    FaultWatch();   // masks this thread's armed traps
    ~FaultWatch();  // arms them again, flags cleared
    FaultWatch(const FaultWatch&) = delete;
    FaultWatch& operator=(const FaultWatch&) = delete;

    void clear();         // before a unit
    bool raised() const;  // a trapped exception since clear()

private:
    int masked_;
};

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

// Subnormal operands and results taken as zero on the calling thread, for
// arithmetic whose last bits do not matter (an estimate), where the
// processor's slow path for such numbers would cost much: returns the state
// that restore_subnormals puts back. Without such a mode it does nothing.
unsigned flush_subnormals();
void restore_subnormals(unsigned saved);

}  // namespace planefe
