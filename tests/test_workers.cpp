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
#include "solver/workers.hpp"

using namespace planefe;

TEST(Workers, EveryTaskRunsOnce) {
    Workers W(4);
    std::vector<std::atomic<int>> hits(1000);
    for (int round = 0; round < 3; ++round) W.run(1000, [&](int k) { hits[static_cast<std::size_t>(k)]++; });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 3);
}

// Affine runs: every task once, whatever the period and thread count, and a
// task may wait for all tasks of the earlier rounds (the elimination step
// waits so between its two phases) without the run ever hanging.
TEST(Workers, AffineRunsDoEveryTaskOnceAndRoundsMayWait) {
    for (int threads : {1, 2, 3, 8}) {
        Workers W(threads);
        for (int period : {1, 2, 3, 8, 20})
            for (int tasks : {1, 2, 5, 16, 40, Workers::AFFINE_MAX, Workers::AFFINE_MAX + 3}) {
                // Rounds are counted with the period as the pool takes it.
                int p = std::max(1, std::min(period, W.size()));
                std::vector<std::atomic<int>> hits(static_cast<std::size_t>(tasks));
                std::vector<std::atomic<int>> done_in_round(static_cast<std::size_t>(tasks / p + 1));
                bool waited = tasks <= Workers::AFFINE_MAX;
                for (int round = 0; round < 3; ++round) {
                    for (auto& d : done_in_round) d = 0;
                    W.run_affine(tasks, period, [&](int k) {
                        int r = k / p;
                        if (waited && r > 0) {
                            int before = r * p;
                            int seen = 0;
                            for (int q = 0; q < r; ++q) seen += done_in_round[static_cast<std::size_t>(q)].load();
                            while (seen < before) {
                                std::this_thread::yield();
                                seen = 0;
                                for (int q = 0; q < r; ++q) seen += done_in_round[static_cast<std::size_t>(q)].load();
                            }
                        }
                        hits[static_cast<std::size_t>(k)]++;
                        done_in_round[static_cast<std::size_t>(r)]++;
                    });
                }
                for (const auto& h : hits) ASSERT_EQ(h.load(), 3) << threads << " threads, period " << period << ", " << tasks << " tasks";
            }
    }
}

// Affine and plain runs in turn, as in an elimination: a thread late from
// one run must not take a task of the next one.
TEST(Workers, AffineAndPlainRunsInTurnDoEveryTaskOnce) {
    Workers W(8);
    constexpr int ROUNDS = 20000;
    std::vector<std::atomic<int>> affine(2), plain(64);
    for (int r = 0; r < ROUNDS; ++r) {
        W.run_affine(2, 2, [&](int k) { affine[static_cast<std::size_t>(k)]++; });
        W.run(64, [&](int k) { plain[static_cast<std::size_t>(k)]++; });
    }
    for (const auto& h : affine) EXPECT_EQ(h.load(), ROUNDS);
    for (const auto& h : plain) EXPECT_EQ(h.load(), ROUNDS);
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
