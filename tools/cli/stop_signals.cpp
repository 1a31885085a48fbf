#include "stop_signals.h"

#include "exit_codes.h"

#include <csignal>

namespace vexor::cli {

StopRequest::StopRequest() : waiter_([this](int signal) { Take(signal); }) {}

// The stop is called under the lock, so that once Route returns, no call of the route it
// replaced is under way: the caller may then destroy what that one touched.
void StopRequest::Route(std::function<void()> stop) {
    std::lock_guard guard(lock_);
    stop_ = std::move(stop);
    if (signal_.load() != 0 && stop_) stop_();
}

const char* StopRequest::SignalName() const {
    const int signal = Signal();
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

int StopRequest::ExitCode() const {
    return Signal() == SIGTERM ? kStoppedByTerminate : kStoppedByInterrupt;
}

void StopRequest::Take(int signal) {
    std::lock_guard guard(lock_);
    signal_ = signal;
    wake_.Set();
    if (stop_) stop_();
}

}  // namespace vexor::cli
