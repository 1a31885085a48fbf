/*
 * Gives wall-clock seconds, which may jump when the system time is set.
 */
#include "platform/clock.h"

#include <ctime>

namespace vexor {

std::uint64_t SystemClock() {
    return static_cast<std::uint64_t>(std::time(nullptr));
}

}  // namespace vexor
