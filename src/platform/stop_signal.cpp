#include "platform/stop_signal.h"

#include <algorithm>
#include <thread>

namespace vexor {

bool StopSignal::IsSet() const {
    return set_.load(std::memory_order_acquire);
}

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    using namespace std::chrono_literals;
    for (;;) {
        if (IsSet()) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // A system wait that cannot be had (no handle, or it failed) turns into short looks.
        if (!ok() || !WaitOnHandle(std::min<std::chrono::milliseconds>(left, 60s))) {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, 5ms));
        }
    }
}

}  // namespace vexor
