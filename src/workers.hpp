// A small pool of worker threads for the solver: runs numbered tasks on all
// hardware threads. Every worker arms the same floating-point traps as the
// thread that created the pool. Idle workers spin a little before they
// sleep, and tasks are claimed without a lock, so that the many short runs of
// an elimination start and end at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace planefe {

class Workers {
public:
    // `threads` counts the calling thread; 0 means the hardware's count.
    explicit Workers(int threads = 0);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int size() const { return static_cast<int>(pool_.size()) + 1; }

    // Calls f(t) once for every t in 0..tasks-1 (tasks < 2^24), on any
    // thread, and returns when all calls have returned.
    void run(int tasks, const std::function<void(int)>& f);

private:
    void loop();
    // Claims and runs tasks of run `gen` while there are any.
    void work(std::uint64_t gen);

    std::vector<std::thread> pool_;
    // The current run: generation (16 bits), task count (24), next task (24).
    std::atomic<std::uint64_t> state_{0};
    std::atomic<int> done_{0};
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::condition_variable wake_;
};

}  // namespace planefe
