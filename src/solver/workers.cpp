#include "solver/workers.hpp"

#include <chrono>

#include "fpe.hpp"

namespace planefe {
namespace {

// How long an idle worker or a waiting caller spins before it sleeps or yields.
constexpr auto SPIN = std::chrono::microseconds(300);

inline void relax() { __builtin_ia32_pause(); }

std::uint64_t gen_of(std::uint64_t s) { return s >> 48; }
std::uint64_t tasks_of(std::uint64_t s) { return (s >> 24) & 0xFFFFFF; }
std::uint64_t next_of(std::uint64_t s) { return s & 0xFFFFFF; }

}  // namespace

Workers::Workers(int threads) {
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    if (threads <= 0) threads = 1;
    for (int k = 1; k < threads; ++k) pool_.emplace_back([this, k] { loop(k); });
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
