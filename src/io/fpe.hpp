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

}  // namespace planefe

namespace planefe {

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
