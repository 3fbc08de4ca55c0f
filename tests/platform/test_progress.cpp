// The progress line: drawn only once a step has run for the delay, erased
// before the console writes and at the end, and never drawn when the error
// stream is not a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/progress.hpp"

using namespace planefe;
using namespace std::chrono_literals;

namespace {

std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

// Waits until something has been written to f (the ticker draws from its own thread).
void wait_for_output(std::FILE* f) {
    for (int k = 0; k < 2000; ++k) {
        std::fseek(f, 0, SEEK_END);
        if (std::ftell(f) > 0) return;
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace

TEST(Progress, LineOnItsOwnBelowTheConsoleAndErasedBackToIt) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        // At once, then not again within the test.
        ProgressDisplay d(f, true, true, 0ms, 100s);
        progress_console_wrote("\nLETTO NODI         25");
        progress_step("assembling", 200);
        progress_advance(50);
        wait_for_output(f);
        // The console writes: the line goes, back to column 21 of the line above.
        progress_hide();
        EXPECT_EQ(contents(f), "\nplanefe: assembling 25%\033[K\r\033[K\033[A\033[22G");
    }
    std::fclose(f);
}

TEST(Progress, ErrorStreamErasesTheLineFirst) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ProgressDisplay d(f, true, false, 0ms, 100s);
        progress_step("reading");
        wait_for_output(f);
        progress_idle();
        std::fputs("warning: x\n", d.error_stream());
    }
    std::string s = contents(f);
    EXPECT_EQ(s, "\rplanefe: reading\033[K\r\033[Kwarning: x\n") << s;
    std::fclose(f);
}

TEST(Progress, NothingBeforeTheDelayOrWithoutATerminal) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ProgressDisplay quick(f, true, false, 100s, 1ms);
        progress_step("reading");
        std::this_thread::sleep_for(20ms);
    }
    {
        // A file is no terminal: the program's own display stays silent.
        ProgressDisplay plain(f, f);
        EXPECT_EQ(plain.error_stream(), f);
        progress_step("reading");
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(contents(f), "");
    std::fclose(f);
}
