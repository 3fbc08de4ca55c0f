// The parallel element loop on batches of a few elements, so that every
// boundary between batches, and between the batch committed and the one
// computed, is crossed many times.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "fem/element_loop.hpp"
#include "platform/fpe.hpp"
#include "platform/workers.hpp"

using namespace planefe;

namespace {

const ElementBatches SMALL{5, 2};

// Each element computed once into a slot of its own, committed in element
// order from that slot, whatever the thread count and the model's size.
TEST(ElementLoop, CommitsInElementOrderFromEachElementsSlot) {
    for (int threads : {1, 4})
        for (int n : {0, 1, 5, 6, 23}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " elements");
            set_thread_count(threads);
            std::vector<double> slots(2 * static_cast<std::size_t>(batch_size(n, SMALL)), 0.0);
            std::vector<std::atomic<int>> computed(static_cast<std::size_t>(n) + 1);
            std::vector<int> order;
            ElementWork W;
            for_each_element(
                n, SMALL, W,
                [&](int e, int slot, ElementWork&) {
                    slots.at(static_cast<std::size_t>(slot)) = e;
                    computed[static_cast<std::size_t>(e)] += 1;
                },
                [&](int e, int slot) {
                    EXPECT_EQ(slots.at(static_cast<std::size_t>(slot)), e);
                    order.push_back(e);
                });
            ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
            for (int e = 1; e <= n; ++e) {
                EXPECT_EQ(order[static_cast<std::size_t>(e - 1)], e);
                EXPECT_EQ(computed[static_cast<std::size_t>(e)], 1) << e;
            }
        }
    set_thread_count(0);
}

// Elements 4 and 9, in two batches, raise different exceptions: the run
// ends with the fault of the first in element order once the elements
// before it are committed, whatever the thread count.
TEST(ElementLoop, TheFirstFaultInElementOrderEndsTheRun) {
    auto run = [](int divide, int overflow, int threads) {
        set_thread_count(threads);
        FaultTrap trap(true, nullptr);
        ElementWork W;
        volatile double zero = 0.0, big = 1e308;
        for_each_element(
            12, SMALL, W,
            [&](int e, int, ElementWork&) {
                volatile double x = 1.0;
                if (e == divide) x = x / zero;
                if (e == overflow) x = big * 10.0;
            },
            [](int e, int) {
                std::fprintf(stderr, "%d ", e);
                std::fflush(stderr);
            });
        std::exit(0);
    };
    for (int threads : {1, 4}) {
        EXPECT_EXIT(run(4, 9, threads), ::testing::ExitedWithCode(1),
                    "^1 2 3 \nrun-time error F6400: floating-point fault\n- floating-point error: divide by zero\n$");
        EXPECT_EXIT(run(9, 4, threads), ::testing::ExitedWithCode(1),
                    "^1 2 3 \nrun-time error F6400: floating-point fault\n- floating-point error: overflow\n$");
    }
}

}  // namespace
