// The one stop of a change, a batch and a link probe: set from any thread, asked, and waited on
// with a deadline by threads that a Set wakes.

#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vexor {
namespace {

using namespace std::chrono_literals;

TEST(StopSignal, UnsetWaitsEndAtTheirDeadlineAndSaySo) {
    StopSignal stop;
    EXPECT_TRUE(stop.ok());
    EXPECT_FALSE(stop.IsSet());
    const struct {
        const char* what;
        std::chrono::steady_clock::time_point deadline;
    } cases[] = {
        {"already past", std::chrono::steady_clock::now() - 1s},
        {"now", std::chrono::steady_clock::now()},
        {"a little later", std::chrono::steady_clock::now() + 30ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(stop.WaitUntil(c.deadline));
        EXPECT_GE(std::chrono::steady_clock::now(), c.deadline);
    }
    EXPECT_FALSE(stop.WaitFor(0ms));
    EXPECT_FALSE(stop.IsSet());
}

// Waiters with a deadline an hour away all return set: only the Set can have ended their waits.
TEST(StopSignal, SetWakesEveryWaiterAndStaysSet) {
    StopSignal stop;
    constexpr int kWaiters = 4;
    std::atomic<int> waiting{0};
    std::vector<int> woken(kWaiters, 0);
    std::vector<std::thread> waiters;
    for (int k = 0; k < kWaiters; ++k) {
        waiters.emplace_back([&, k] {
            ++waiting;
            woken[static_cast<std::size_t>(k)] = stop.WaitFor(1h) ? 1 : 0;
        });
    }
    while (waiting.load() < kWaiters) std::this_thread::yield();
    stop.Set();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woken, std::vector<int>(kWaiters, 1));
    EXPECT_TRUE(stop.IsSet());
    EXPECT_TRUE(stop.WaitFor(1h));
    EXPECT_TRUE(stop.WaitUntil(std::chrono::steady_clock::now() - 1s));
    stop.Set();  // a second Set changes nothing
    EXPECT_TRUE(stop.IsSet());
}

}  // namespace
}  // namespace vexor
