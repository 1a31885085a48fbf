#include "platform/one_shot_timer.h"

namespace vexor {

OneShotTimer::~OneShotTimer() {
    Cancel();
}

void OneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> callback) {
    Cancel();
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    armed_ = true;
    thread_ = std::thread(&OneShotTimer::Run, this, std::chrono::steady_clock::now() + delay, std::move(callback));
}

void OneShotTimer::Cancel() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        armed_ = false;
        wake_.notify_all();
        if (!thread_.joinable()) return;
        // From inside the callback the thread cannot wait for itself; it ends on its
        // own right after the callback returns and is joined by the next Start/Cancel.
        if (thread_.get_id() == std::this_thread::get_id()) return;
        finished = std::move(thread_);
    }
    finished.join();
}

bool OneShotTimer::IsArmed() const {
    std::lock_guard lock(mutex_);
    return armed_;
}

void OneShotTimer::Run(std::chrono::steady_clock::time_point deadline, std::function<void()> callback) {
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, deadline, [this] { return cancelled_; })) return;
        armed_ = false;
    }
    callback();
}

}  // namespace vexor
