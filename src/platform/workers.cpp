#include "platform/workers.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/fpe.hpp"

namespace planefe {
namespace {

// The words of a text, split at blanks and line ends.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> w;
    std::size_t i = 0;
    for (;;) {
        i = s.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos) return w;
        std::size_t j = std::min(s.find_first_of(" \t\r\n", i), s.size());
        w.push_back(s.substr(i, j - i));
        i = j;
    }
}

bool whole_number(std::string_view w, long long& v) {
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    return ec == std::errc() && end == w.data() + w.size();
}

int quota_processors(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    long long n = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int>(std::min<long long>(n, INT_MAX));
}

// A small file's content; empty when it cannot be read.
std::string content(const std::string& path) {
    std::ifstream f(path);
    std::ostringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string();
}

// The folders of cgroup `path` (as /proc/self/cgroup gives it) under `root`,
// from the group itself up to the root: a quota of any of them binds.
std::vector<std::string> up_from(const std::string& root, std::string path) {
    std::vector<std::string> dirs;
    while (!path.empty() && path.back() == '/') path.pop_back();
    for (;;) {
        dirs.push_back(root + path);
        std::size_t k = path.rfind('/');
        if (path.empty() || k == std::string::npos) return dirs;
        path.erase(k);
    }
}

// The processors of the process's CPU affinity; 0 when it cannot be read.
int affinity_processors() {
    // The mask grows until it holds every processor the kernel knows.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) return 0;
        std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        int got = ::sched_getaffinity(0, size, set);
        int n = got == 0 ? CPU_COUNT_S(size, set) : 0;
        int err = errno;
        CPU_FREE(set);
        if (got == 0) return n;
        if (err != EINVAL) return 0;
    }
    return 0;
}

}  // namespace

int cpu_max_processors(std::string_view text) {
    std::vector<std::string_view> w = words(text);
    long long quota = 0, period = 0;
    if (w.size() != 2 || !whole_number(w[0], quota) || !whole_number(w[1], period)) return 0;
    return quota_processors(quota, period);
}

int cfs_quota_processors(std::string_view quota, std::string_view period) {
    std::vector<std::string_view> q = words(quota), p = words(period);
    long long qv = 0, pv = 0;
    if (q.size() != 1 || p.size() != 1 || !whole_number(q[0], qv) || !whole_number(p[0], pv)) return 0;
    return quota_processors(qv, pv);
}

int cgroup_processors(std::string_view cgroups, const std::string& root) {
    std::string v2, v1;  // the process's cgroup paths: unified, and of the v1 cpu controller
    std::istringstream lines{std::string(cgroups)};
    for (std::string line; std::getline(lines, line);) {
        std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        std::string_view id(line.data(), a), controllers(line.data() + a + 1, b - a - 1);
        if (id == "0" && controllers.empty()) v2 = line.substr(b + 1);
        for (std::size_t i = 0; i <= controllers.size();) {
            std::size_t j = std::min(controllers.find(',', i), controllers.size());
            if (controllers.substr(i, j - i) == "cpu") v1 = line.substr(b + 1);
            i = j + 1;
        }
    }
    int best = 0;
    auto take = [&best](int k) {
        if (k > 0 && (best == 0 || k < best)) best = k;
    };
    for (const std::string& dir : up_from(root, v2)) take(cpu_max_processors(content(dir + "/cpu.max")));
    for (const char* v1_root : {"/cpu", "/cpu,cpuacct"})
        for (const std::string& dir : up_from(root + v1_root, v1))
            take(cfs_quota_processors(content(dir + "/cpu.cfs_quota_us"), content(dir + "/cpu.cfs_period_us")));
    return best;
}

int available_processors() {
    int n = affinity_processors();
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    int quota = cgroup_processors(content("/proc/self/cgroup"), "/sys/fs/cgroup");
    if (quota > 0 && (n <= 0 || quota < n)) n = quota;
    return std::max(n, 1);
}

namespace {

// How long an idle worker or a waiting caller spins before it sleeps or yields.
constexpr auto SPIN = std::chrono::microseconds(300);

inline void relax() { __builtin_ia32_pause(); }

std::uint64_t gen_of(std::uint64_t s) { return s >> 48; }
std::uint64_t tasks_of(std::uint64_t s) { return (s >> 24) & 0xFFFFFF; }
std::uint64_t next_of(std::uint64_t s) { return s & 0xFFFFFF; }

}  // namespace

namespace {
std::atomic<int> g_thread_count{0};
}  // namespace

void set_thread_count(int threads) { g_thread_count.store(threads > 0 ? threads : 0); }

int thread_count() {
    int n = g_thread_count.load();
    return n > 0 ? n : available_processors();
}

Workers::Workers(int threads) {
    if (threads <= 0) threads = thread_count();
    // A thread the system refuses (an address-space or process limit) is done
    // without: the work and its results are the same on fewer threads.
    try {
        for (int k = 1; k < threads; ++k) pool_.emplace_back([this, k] { loop(k); });
    } catch (const std::system_error&) {
    }
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
}

void Workers::work(std::uint64_t gen) {
    for (;;) {
        std::uint64_t s = state_.load(std::memory_order_acquire);
        // A claim succeeds only while the run is the same and has tasks left,
        // so a late worker never takes a task of another run.
        if (gen_of(s) != gen || next_of(s) >= tasks_of(s)) return;
        if (!state_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) continue;
        (*job_)(static_cast<int>(next_of(s)));
        done_.fetch_add(1, std::memory_order_release);
    }
}

void Workers::work_affine(std::uint64_t gen, int self) {
    int period = period_.load(std::memory_order_relaxed);
    if (self >= period) return;
    auto below = [](int t) { return (std::uint64_t{1} << t) - 1; };
    for (;;) {
        std::uint64_t c = claimed_.load(std::memory_order_acquire);
        if (gen_of(c) != gen) return;
        // The bits of tasks that do not exist are set from the start, so
        // that a thread late from an earlier run finds nothing to take.
        std::uint64_t free = ~c & below(AFFINE_MAX);
        int own = self;
        while (own < AFFINE_MAX && !(free >> own & 1)) own += period;
        int pick;
        if (own < AFFINE_MAX) {
            // Tasks of earlier rounds still waiting come first: their owners are late.
            std::uint64_t earlier = free & below(own / period * period);
            pick = earlier ? __builtin_ctzll(earlier) : own;
        } else {
            if (!free) return;
            pick = __builtin_ctzll(free);
        }
        if (!claimed_.compare_exchange_weak(c, c | std::uint64_t{1} << pick, std::memory_order_acq_rel)) continue;
        (*job_)(pick);
        done_.fetch_add(1, std::memory_order_release);
    }
}

void Workers::loop(int self) {
    arm_this_thread();
    std::uint64_t seen = 0;
    for (;;) {
        auto until = std::chrono::steady_clock::now() + SPIN;
        int polls = 0;
        while (gen_of(state_.load(std::memory_order_acquire)) == seen && !stop_.load()) {
            relax();
            if (++polls % 64 == 0 && std::chrono::steady_clock::now() > until) {
                std::unique_lock<std::mutex> lock(mu_);
                sleepers_.fetch_add(1);
                wake_.wait(lock, [&] { return stop_.load() || gen_of(state_.load()) != seen; });
                sleepers_.fetch_sub(1);
                break;
            }
        }
        if (stop_.load()) return;
        seen = gen_of(state_.load(std::memory_order_acquire));
        if (period_.load(std::memory_order_relaxed))
            work_affine(seen, self);
        else
            work(seen);
    }
}

void Workers::run(int tasks, const std::function<void(int)>& f) { dispatch(tasks, 0, f); }

void Workers::run_affine(int tasks, int period, const std::function<void(int)>& f) {
    dispatch(tasks, tasks > AFFINE_MAX ? 0 : std::max(1, std::min(period, size())), f);
}

void Workers::dispatch(int tasks, int period, const std::function<void(int)>& f) {
    if (tasks <= 0) return;
    if (pool_.empty() || tasks == 1) {
        for (int t = 0; t < tasks; ++t) f(t);
        return;
    }
    job_ = &f;
    done_.store(0);
    period_.store(period, std::memory_order_relaxed);
    generation_ = (generation_ + 1) & 0xFFFF;
    if (generation_ == 0) generation_ = 1;
    std::uint64_t state = (generation_ << 48) | (static_cast<std::uint64_t>(tasks) << 24);
    if (period) {
        claimed_.store(generation_ << 48 | (((std::uint64_t{1} << AFFINE_MAX) - 1) & ~((std::uint64_t{1} << tasks) - 1)),
                       std::memory_order_relaxed);
        // Every task is claimed from claimed_; the task count of state_ is
        // full so that no plain claim can succeed.
        state |= static_cast<std::uint64_t>(tasks);
    }
    state_.store(state);
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        wake_.notify_all();
    }
    if (period)
        work_affine(generation_, 0);
    else
        work(generation_);
    wait_all(tasks);
}

void Workers::wait_all(int tasks) {
    auto until = std::chrono::steady_clock::now() + SPIN;
    int polls = 0;
    while (done_.load(std::memory_order_acquire) != tasks) {
        relax();
        if (++polls % 64 == 0 && std::chrono::steady_clock::now() > until) std::this_thread::yield();
    }
}

}  // namespace planefe
