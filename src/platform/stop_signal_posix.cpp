#include "platform/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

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

bool StopSignal::WaitOnHandle(std::chrono::milliseconds limit) const {
    pollfd wait{static_cast<int>(handle_), POLLIN, 0};
    // An interrupted wait is no failure: the caller looks at the clock and waits again.
    return poll(&wait, 1, static_cast<int>(limit.count())) >= 0 || errno == EINTR;
}

}  // namespace vexor
