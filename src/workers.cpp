/*
 * Runs numbered tasks on the calling thread and a pool of workers. A run publishes its job under
 * the mutex and raises the generation, which workers first poll and then sleep on; all of them
 * claim task numbers from one counter. The pool has room for one job, so runs on it must not
 * overlap or nest.
 */
#include "workers.hpp"

#include <chrono>

#include "fpe.hpp"

namespace planefe {
namespace {

// How long an idle worker or a waiting caller spins before it sleeps.
constexpr auto SPIN = std::chrono::microseconds(200);

inline void relax() { __builtin_ia32_pause(); }

}  // namespace

Workers::Workers(int threads) {
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    if (threads <= 0) threads = 1;
    for (int k = 1; k < threads; ++k) pool_.emplace_back([this] { loop(); });
}

Workers::~Workers() {
    {
        // Set under the mutex, so a worker about to sleep cannot miss the wake-up; the new
        // generation ends its spinning.
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
}

void Workers::drain(const std::function<void(int)>* job, int tasks) {
    // A worker that woke between two runs holds no tasks and must not take a
    // number from the next run's counter.
    if (tasks == 0) return;
    // Each thread's last claim fails, so 3 tasks on two threads leave the counter at 5.
    for (int t = next_.fetch_add(1); t < tasks; t = next_.fetch_add(1)) (*job)(t);
}

void Workers::loop() {
    arm_this_thread();
    unsigned seen = 0;
    for (;;) {
        auto until = std::chrono::steady_clock::now() + SPIN;
        int polls = 0;
        while (generation_.load(std::memory_order_acquire) == seen) {
            relax();
            if (++polls % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        const std::function<void(int)>* job = nullptr;
        int tasks = 0;
        {
            std::unique_lock<std::mutex> lock(mu_);
            wake_.wait(lock, [&] { return stop_ || generation_.load() != seen; });
            if (stop_) return;
            // A worker that slept through several runs joins only the latest.
            seen = generation_.load();
            // A worker that wakes after the run has ended copies no tasks.
            job = job_;
            tasks = tasks_;
            // Counted under the same lock as the copy, so the caller cannot see zero and return
            // while this worker still holds its job.
            busy_.fetch_add(1);
        }
        drain(job, tasks);
        if (busy_.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> lock(mu_);
            idle_.notify_all();
        }
    }
}

void Workers::run(int tasks, const std::function<void(int)>& f) {
    if (tasks <= 0) return;
    if (pool_.empty() || tasks == 1) {
        for (int t = 0; t < tasks; ++t) f(t);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        job_ = &f;
        tasks_ = tasks;
        next_.store(0);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    // On return all tasks are claimed, but workers may still be running theirs.
    drain(&f, tasks);
    auto until = std::chrono::steady_clock::now() + SPIN;
    int polls = 0;
    while (busy_.load(std::memory_order_acquire) != 0) {
        relax();
        if (++polls % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [&] { return busy_.load() == 0; });
    job_ = nullptr;
    tasks_ = 0;
}

}  // namespace planefe
