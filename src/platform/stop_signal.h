#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vexor {

// The one way a long piece of work (a settings change, a batch, a link probe, a receive loop) is
// told to stop: set from any thread, asked without waiting, and waited on with a deadline by a
// thread that a Set wakes at once. It also gives the system's wait calls a handle, so that a wait
// for datagrams or link reports ends at a Set too. Once set it stays set.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    bool ok() const { return handle_ != kNoHandle; }
    void Set();
    // Whether Set was called, without waiting.
    bool IsSet() const;
    // Waits until Set is called or `deadline` passes; true when set.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
    bool WaitFor(std::chrono::milliseconds limit) const { return WaitUntil(std::chrono::steady_clock::now() + limit); }
    // What the system's wait calls take: a descriptor that becomes readable on Set (POSIX),
    // or a manual-reset event that Set signals (Windows).
    std::intptr_t WaitHandle() const { return handle_; }

private:
    static constexpr std::intptr_t kNoHandle = -1;
    // One system wait on the handle for at most `limit` (under a minute); false when the system
    // could not wait, which WaitUntil makes up for by looking again a little later.
    bool WaitOnHandle(std::chrono::milliseconds limit) const;

    std::intptr_t handle_ = kNoHandle;
    // Said by Set even where the system gave no handle; such a wait then looks every few
    // milliseconds instead of being woken.
    std::atomic<bool> set_{false};
};

}  // namespace vexor
