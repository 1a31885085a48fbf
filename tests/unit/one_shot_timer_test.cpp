/*
 * Checks a timer that runs a callback once, after a delay, on another thread. The tests use real
 * time: they sleep past the expiry or wait on a flag, then compare what the callbacks recorded.
 */
#include "platform/one_shot_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;

TEST(OneShotTimer, FiresOnceOnAnotherThread) {
    OneShotTimer timer;
    std::atomic<int> calls{0};
    std::thread::id callbackThread;
    timer.Start(50ms, [&] {
        callbackThread = std::this_thread::get_id();
        ++calls;
    });
    std::this_thread::sleep_for(300ms);
    // callbackThread is not atomic, so Cancel has to be done with the callback before it is read
    // below.
    timer.Cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
}

TEST(OneShotTimer, CancelBeforeExpiryPreventsTheCall) {
    OneShotTimer timer;
    std::atomic<int> calls{0};
    timer.Start(200ms, [&] { ++calls; });
    timer.Cancel();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls, 0);
}

TEST(OneShotTimer, CancelWaitsForARunningCallback) {
    OneShotTimer timer;
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    timer.Start(1ms, [&] {
        inside = true;
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    while (!inside) std::this_thread::yield();
    // The callback is already inside its 200 ms sleep, so finished is true here only if Cancel
    // blocks.
    timer.Cancel();
    EXPECT_TRUE(finished);
}

TEST(OneShotTimer, CallbackMayCancelItsOwnTimer) {
    OneShotTimer timer;
    std::atomic<int> calls{0};
    timer.Start(10ms, [&] {
        // This runs on the timer's own thread, where waiting for the callback to end would never
        // return.
        timer.Cancel();
        ++calls;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, 1);
    // A restart from outside joins the finished thread and arms again.
    timer.Start(10ms, [&] { ++calls; });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls, 2);
}

TEST(OneShotTimer, RestartReplacesThePendingExpiry) {
    OneShotTimer timer;
    std::atomic<int> first{0}, second{0};
    timer.Start(100ms, [&] { ++first; });
    timer.Start(20ms, [&] { ++second; });
    // Outlasts the first 100 ms expiry too, so a call left pending would show.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace vexor
