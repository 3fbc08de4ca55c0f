#include "workers.hpp"

#include "fpe.hpp"

namespace planefe {

Workers::Workers(int threads) {
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    if (threads <= 0) threads = 1;
    for (int k = 1; k < threads; ++k) pool_.emplace_back([this] { loop(); });
}

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
}

void Workers::drain(const std::function<void(int)>* job, int tasks) {
    // A worker that woke between two runs holds no tasks and must not take a
    // number from the next run's counter.
    if (tasks == 0) return;
    for (int t = next_.fetch_add(1); t < tasks; t = next_.fetch_add(1)) (*job)(t);
}

void Workers::loop() {
    arm_this_thread();
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)>* job = nullptr;
        int tasks = 0;
        {
            std::unique_lock<std::mutex> lock(mu_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            // A worker that wakes after the run has ended copies no tasks.
            job = job_;
            tasks = tasks_;
            ++busy_;
        }
        drain(job, tasks);
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (--busy_ == 0) idle_.notify_all();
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
        ++generation_;
    }
    wake_.notify_all();
    drain(&f, tasks);
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
    tasks_ = 0;
}

}  // namespace planefe
