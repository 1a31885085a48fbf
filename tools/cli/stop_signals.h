#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vexor::cli {

// Blocks SIGINT and SIGTERM in the calling thread. Called before any other thread
// starts, it leaves them blocked in every thread, so that they wait for a
// StopSignalWaiter instead of ending the process in the middle of a line of output.
void BlockStopSignals();

// A thread of its own that takes SIGINT or SIGTERM (blocked by BlockStopSignals) and
// calls `onStop` once. Its destructor ends and joins the thread.
class StopSignalWaiter {
public:
    explicit StopSignalWaiter(std::function<void()> onStop);
    ~StopSignalWaiter();
    StopSignalWaiter(const StopSignalWaiter&) = delete;
    StopSignalWaiter& operator=(const StopSignalWaiter&) = delete;

private:
    void Wait();

    std::function<void()> onStop_;
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

}  // namespace vexor::cli
