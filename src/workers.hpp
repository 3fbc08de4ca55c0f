// A small pool of worker threads for the solver: runs numbered tasks on all
// hardware threads. Every worker arms the same floating-point traps as the
// thread that created the pool. Idle workers spin a little before they
// sleep, so that the many short runs of an elimination start at once.
#pragma once

#include <atomic>
#include <condition_variable>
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

    // Calls f(t) once for every t in 0..tasks-1, on any thread, and returns
    // when all calls have returned.
    void run(int tasks, const std::function<void(int)>& f);

private:
    void loop();
    void drain(const std::function<void(int)>* job, int tasks);

    std::vector<std::thread> pool_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::function<void(int)>* job_ = nullptr;
    int tasks_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> busy_{0};
    std::atomic<unsigned> generation_{0};
    bool stop_ = false;
};

}  // namespace planefe
