#include "platform/stop_signal.h"

#include <windows.h>

#include <algorithm>
#include <thread>

namespace vexor {
namespace {

HANDLE Event(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

StopSignal::StopSignal() {
    // Manual reset: once set it stays set for every wait that follows, as the POSIX form's does.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr) handle_ = reinterpret_cast<std::intptr_t>(event);
}

StopSignal::~StopSignal() {
    if (ok()) CloseHandle(Event(handle_));
}

void StopSignal::Set() {
    set_.store(true, std::memory_order_release);
    if (ok()) SetEvent(Event(handle_));
}

bool StopSignal::IsSet() const {
    return set_.load(std::memory_order_acquire);
}

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    using namespace std::chrono_literals;
    for (;;) {
        if (IsSet()) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!ok()) {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, 5ms));
            continue;
        }
        WaitForSingleObject(Event(handle_), static_cast<DWORD>(std::min<long long>(left.count(), 60000)));
    }
}

}  // namespace vexor
