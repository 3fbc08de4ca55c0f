// The worker pool: every task runs once, and a floating-point fault raised
// on a worker thread ends the process with the error report, as on the main
// thread.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "e2e.hpp"
#include "fpe.hpp"
#include "workers.hpp"

using namespace planefe;

TEST(Workers, EveryTaskRunsOnce) {
    Workers W(4);
    std::vector<std::atomic<int>> hits(1000);
    for (int round = 0; round < 3; ++round) W.run(1000, [&](int k) { hits[static_cast<std::size_t>(k)]++; });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 3);
}

TEST(Workers, AFaultOnAWorkerThreadIsTrapped) {
    std::string dir = e2e::temp_dir();
    std::string err = dir + "/stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* e = std::freopen(err.c_str(), "w", stderr);
        (void)e;
        FaultTrap trap(true, nullptr);
        Workers W(4);
        const std::thread::id main = std::this_thread::get_id();
        // The tasks wait long enough for the workers to take some of them;
        // only a worker divides.
        W.run(64, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::this_thread::get_id() != main) {
                volatile double zero = 0.0;
                volatile double q = 1.0 / zero;
                (void)q;
            }
        });
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(e2e::read_file(err), "\nrun-time error F6400: floating-point fault\n- floating-point error: divide by zero\n");
    std::system(("rm -rf " + dir).c_str());
}
