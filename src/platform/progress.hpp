// Which step of a long run is going on and how far it is, on one line of a
// terminal's standard error. Nothing is shown when standard error is not a
// terminal, nor before the run has gone on for a second; the line is erased
// before anything else is written to the console or the error stream, and at
// the end, so that no trace of it stays on the screen or in any file.
#pragma once

#include <chrono>
#include <cstdio>
#include <string_view>

namespace planefe {

// The current step of the run ("reading", "assembling" ...) and the amount of
// work it has (0 when unknown); cheap when no line is shown.
void progress_step(const char* name, long long total = 0);
// Work done in the current step; callable from any thread.
void progress_advance(long long n = 1);
// No step is running (the console waits for a typed line): nothing is shown.
void progress_idle();

// Before other output: erases the line and puts the cursor back where the
// console left it.
void progress_hide();
// What the console wrote, so that the cursor can be put back after it.
void progress_console_wrote(std::string_view text);
// The same erasing from a signal handler (no lock, no allocation).
void progress_hide_from_signal();

// Draws the line while it lives: from a thread of its own, once the first step
// has run for `delay`, every `period`. Shown on `err` only when it is a
// terminal; `console` on the same terminal is written between the lines.
class ProgressDisplay {
public:
    ProgressDisplay(std::FILE* err, std::FILE* console);
    // For tests: shown whenever `enabled`, with the given timing.
    ProgressDisplay(std::FILE* err, bool enabled, bool console_shares_terminal, std::chrono::milliseconds delay,
                    std::chrono::milliseconds period);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // The stream to write errors and warnings to: `err` itself when no line is
    // shown, else a stream that erases the line before each write.
    std::FILE* error_stream() const { return stream_; }

private:
    std::FILE* stream_;
    bool enabled_;
};

}  // namespace planefe
