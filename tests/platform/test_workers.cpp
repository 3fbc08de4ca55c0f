// The worker pool: every task runs once, and a floating-point fault raised
// on a worker thread ends the process with the error report, as on the main
// thread.
#include <gtest/gtest.h>

#include <filesystem>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/fpe.hpp"
#include "solver/solve_fast.hpp"
#include "platform/workers.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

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
    support::Result r = support::run_function([] {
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
        return 0;
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nrun-time error F6400: floating-point fault\n- floating-point error: divide by zero\n");
}

// In a child process restricted to `cpus` (indices into the processors the
// test may use): available_processors(), the default pool's size and the
// threads a solution takes; empty when the restriction cannot be made.
std::vector<int> counts_on(const std::vector<int>& cpus) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return {};
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine)) allowed.push_back(c);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int k : cpus) {
        if (k >= static_cast<int>(allowed.size())) return {};
        CPU_SET(allowed[static_cast<std::size_t>(k)], &set);
    }
    int fd[2];
    if (::pipe(fd) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fd[0]);
        if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(1);
        std::vector<double> A = {4.0, 1.0, 1.0, 3.0}, B = {1.0, 2.0};
        std::vector<int> ipiv(6);
        int ierr = 0;
        SolveCounts used;
        SOLVE_FAST(A.data(), 2, B.data(), 1, ierr, ipiv.data(), 0, &used);
        int out[3] = {available_processors(), Workers().size(), used.threads};
        ::_exit(::write(fd[1], out, sizeof out) == sizeof out ? 0 : 1);
    }
    ::close(fd[1]);
    int got[3] = {};
    ssize_t k = ::read(fd[0], got, sizeof got);
    ::close(fd[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (k != static_cast<ssize_t>(sizeof got) || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return {};
    return {got[0], got[1], got[2]};
}

// As under `taskset -c 0,1`: two processors give two threads, one gives one
// (a CPU quota of the test's own cgroup may allow fewer).
TEST(Workers, ThreadsFollowTheProcessorsTheProcessMayUse) {
    int here = available_processors();
    ASSERT_GE(here, 1);
    if (here < 2) GTEST_SKIP() << "the test may use one processor only";
    EXPECT_EQ(counts_on({0, 1}), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(counts_on({1}), (std::vector<int>{1, 1, 1}));
    if (here >= 3) {
        std::vector<int> three = counts_on({0, 1, 2});
        EXPECT_EQ(three, (std::vector<int>{3, 3, 3}));
    }
}

TEST(Workers, CgroupQuotasGiveProcessorsRoundedUp) {
    struct Case {
        const char* cpu_max;
        int processors;
    };
    const Case v2[] = {
        {"max 100000\n", 0},          {"200000 100000\n", 2},      {"150000 100000\n", 2},
        {"100000 100000", 1},         {"50000 100000\n", 1},       {"1000 100000\n", 1},
        {"  400000   100000  \n", 4}, {"1500000 1000000\n", 2},    {"99999999999999 1\n", 2147483647},
        {"", 0},                      {"max\n", 0},                {"200000\n", 0},
        {"-1 100000\n", 0},           {"0 100000\n", 0},           {"200000 0\n", 0},
        {"2e5 100000\n", 0},          {"200000 100000 7\n", 0},    {"max max\n", 0},
    };
    for (const Case& c : v2) EXPECT_EQ(cpu_max_processors(c.cpu_max), c.processors) << "cpu.max '" << c.cpu_max << "'";
    struct V1 {
        const char* quota;
        const char* period;
        int processors;
    };
    const V1 v1[] = {
        {"-1\n", "100000\n", 0}, {"300000\n", "100000\n", 3}, {"250000\n", "100000\n", 3}, {"50000\n", "100000\n", 1},
        {"", "100000\n", 0},     {"300000\n", "", 0},         {"x\n", "100000\n", 0},    {"300000\n", "0\n", 0},
    };
    for (const V1& c : v1)
        EXPECT_EQ(cfs_quota_processors(c.quota, c.period), c.processors) << "cfs quota '" << c.quota << "' period '" << c.period << "'";
}

// The quota that binds is the least of the process's own cgroup and its
// ancestors', found from /proc/self/cgroup's paths under the mount point.
TEST(Workers, CgroupQuotasAreFoundUpTheHierarchy) {
    support::Folder tmp;
    const std::string root = tmp.path;
    auto put = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories(root + path.substr(0, path.rfind('/')));
        support::write_file(root + path, text);
    };
    put("/cpu.max", "max 100000\n");
    put("/app/cpu.max", "300000 100000\n");
    put("/app/job/cpu.max", "max 100000\n");
    put("/tight/cpu.max", "400000 100000\n");
    put("/tight/job/cpu.max", "150000 100000\n");
    put("/cpu,cpuacct/svc/cpu.cfs_quota_us", "250000\n");
    put("/cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n");
    put("/cpu/open/cpu.cfs_quota_us", "-1\n");
    put("/cpu/open/cpu.cfs_period_us", "100000\n");
    struct Case {
        const char* cgroups;
        int processors;
    };
    const Case cases[] = {
        {"0::/app/job\n", 3},                  // an ancestor's quota
        {"0::/tight/job\n", 2},                // the group's own, below its parent's
        {"0::/\n", 0},                         // the root says max
        {"0::/elsewhere/deep\n", 0},           // no files on the way but the root's
        {"", 0},                               // nothing known of the process
        {"4:cpu,cpuacct:/svc\n1:name=systemd:/\n", 3},  // cgroup v1
        {"4:cpu:/open\n", 0},                  // v1 without a quota
        {"4:cpu,cpuacct:/svc\n0::/tight/job\n", 2},     // both: the least
        {"4:cpuacct:/svc\n", 0},               // not the cpu controller
    };
    for (const Case& c : cases) EXPECT_EQ(cgroup_processors(c.cgroups, root), c.processors) << "cgroups '" << c.cgroups << "'";
}
