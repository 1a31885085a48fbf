#include "platform/stop_signal.h"

#include <windows.h>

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

bool StopSignal::WaitOnHandle(std::chrono::milliseconds limit) const {
    return WaitForSingleObject(Event(handle_), static_cast<DWORD>(limit.count())) != WAIT_FAILED;
}

}  // namespace vexor
