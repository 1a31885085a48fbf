#pragma once

#include "platform/udp_socket.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace vexor::cli {

// Blocks SIGINT and SIGTERM in the calling thread. Called before any other thread
// starts, it leaves them blocked in every thread, so that they wait for a
// StopSignalWaiter instead of ending the process in the middle of a line of output.
void BlockStopSignals();

// A thread of its own that takes SIGINT or SIGTERM (blocked by BlockStopSignals) and
// calls `onStop` once with the signal's number. Its destructor ends and joins the thread.
class StopSignalWaiter {
public:
    explicit StopSignalWaiter(std::function<void(int signal)> onStop);
    ~StopSignalWaiter();
    StopSignalWaiter(const StopSignalWaiter&) = delete;
    StopSignalWaiter& operator=(const StopSignalWaiter&) = delete;

private:
    void Wait();

    std::function<void(int)> onStop_;
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

// A command that sends settings and must not be cut off by a signal halfway: the signal is
// remembered, handed to whatever runs at that moment (the plan's check, the change, the batch),
// and a read at a prompt gives up, so that the command can report what happened and leave the
// terminal as it found it.
class StopRequest {
public:
    StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // `stop` is called when a signal comes, or at once when one came already; an empty
    // function routes it nowhere. The caller keeps whatever `stop` touches alive until it
    // routes the signal elsewhere.
    void Route(std::function<void()> stop);
    // The signal's number; 0 while none came.
    int Signal() const { return signal_.load(); }
    // Set once a signal came.
    const StopSignal& Wake() const { return wake_; }
    // "SIGINT" or "SIGTERM", for the report.
    const char* SignalName() const;
    // kStoppedByInterrupt for SIGINT, kStoppedByTerminate for SIGTERM.
    int ExitCode() const;

private:
    void Take(int signal);

    std::mutex lock_;
    std::function<void()> stop_;  // guarded by lock_
    std::atomic<int> signal_{0};
    StopSignal wake_;
    // Last: its thread ends before the members above go.
    StopSignalWaiter waiter_;
};

}  // namespace vexor::cli
