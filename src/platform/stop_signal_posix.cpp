#include "platform/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vexor {

StopSignal::StopSignal() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (ok()) close(static_cast<int>(handle_));
}

void StopSignal::Set() {
    set_.store(true, std::memory_order_release);
    if (!ok()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(static_cast<int>(handle_), &one, sizeof one);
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
        pollfd wait{static_cast<int>(handle_), POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, 5ms));
    }
}

}  // namespace vexor
