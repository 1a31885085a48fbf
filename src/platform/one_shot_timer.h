#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vexor {

// A one-shot timer whose callback runs on a thread of its own.
//
// Cancel() may be called from any thread, the callback's own included. Called from
// any other thread it returns only when the callback is not running and never will,
// which is what lets an owner free what the callback touches right after it.
class OneShotTimer {
public:
    OneShotTimer() = default;
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Cancels a pending or running expiry first, then arms the timer anew.
    // Must not be called from the timer's own callback.
    void Start(std::chrono::milliseconds delay, std::function<void()> callback);
    void Cancel();
    bool IsArmed() const;

private:
    void Run(std::chrono::steady_clock::time_point deadline, std::function<void()> callback);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    bool armed_ = false;
    std::thread thread_;
};

}  // namespace vexor
