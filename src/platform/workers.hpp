// A small pool of worker threads (the solver, assembly, recovery, the report): runs numbered tasks on
// every processor the process may use. Every worker arms the same floating-point traps as the
// thread that created the pool. Idle workers spin a little before they
// sleep, and tasks are claimed without a lock, so that the many short runs of
// an elimination start and end at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace planefe {

// The number of processors the process may run on: those of its CPU
// affinity, fewer when its cgroup's CPU quota allows fewer (the quota over
// the period, rounded up); at least 1.
int available_processors();

// The processors a cgroup v2 cpu.max ("QUOTA PERIOD" in microseconds, or
// "max PERIOD") allows, rounded up and at least 1; 0 for no quota, and for
// a text that is not one.
int cpu_max_processors(std::string_view text);

// The same from cgroup v1's cpu.cfs_quota_us (-1 for no quota) and
// cpu.cfs_period_us.
int cfs_quota_processors(std::string_view quota, std::string_view period);

// The processors the CPU quotas of a process's cgroups allow, the least of
// its own group's and every ancestor's; 0 for no quota. `cgroups` is the
// process's /proc/PID/cgroup, `root` where the cgroup file systems are
// mounted (/sys/fs/cgroup, holding cpu.max files for v2, cpu/ or
// cpu,cpuacct/ for v1).
int cgroup_processors(std::string_view cgroups, const std::string& root);

// The memory limit of a process's cgroups in bytes, the least of its own
// group's and every ancestor's (v2 memory.max, v1 memory.limit_in_bytes); 0
// for none. Arguments as for cgroup_processors.
std::uint64_t cgroup_memory(std::string_view cgroups, const std::string& root);

// The memory this process may use: the machine's, or less when an address
// space or data limit or its cgroups allow less.
std::uint64_t usable_memory();

// The thread count of the run: the one set by set_thread_count (the user's
// choice), else available_processors().
int thread_count();
// 0 goes back to available_processors().
void set_thread_count(int threads);

class Workers {
public:
    // `threads` counts the calling thread; 0 means thread_count().
    explicit Workers(int threads = 0);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int size() const { return static_cast<int>(pool_.size()) + 1; }

    // Calls f(t) once for every t in 0..tasks-1 (tasks < 2^24), on any
    // thread, and returns when all calls have returned.
    void run(int tasks, const std::function<void(int)>& f);

    // The same, with each task preferably on the same thread in runs in a
    // row, so that it finds its data in that core's cache: for tasks <=
    // AFFINE_MAX, thread w (the caller is 0) takes the tasks t with
    // t % period == w in ascending order; before its next own task it takes
    // any task of an earlier round (t / period) still waiting, its owner
    // being late, and once it has no own task left, any task still waiting.
    // Threads w >= period take none. So a task may wait for the tasks of
    // earlier rounds: they are all under way or done.
    static constexpr int AFFINE_MAX = 48;
    void run_affine(int tasks, int period, const std::function<void(int)>& f);

private:
    void loop(int self);
    // Claims and runs tasks of run `gen` while there are any.
    void work(std::uint64_t gen);
    void work_affine(std::uint64_t gen, int self);
    // A run; period 0 for a plain one.
    void dispatch(int tasks, int period, const std::function<void(int)>& f);
    void wait_all(int tasks);

    std::vector<std::thread> pool_;
    // The current run: generation (16 bits), task count (24), next task (24).
    std::atomic<std::uint64_t> state_{0};
    std::atomic<int> done_{0};
    // An affine run: its period (0 for a plain run), and its claimed tasks
    // (bits 0..47) tagged with its generation (bits 48..63).
    std::atomic<int> period_{0};
    std::atomic<std::uint64_t> claimed_{0};
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable wake_;
};

}  // namespace planefe
