#pragma once

#include <cstdint>
#include <functional>

namespace vexor {

// Seconds since 1970; the low 32 bits are what the protocol carries. The searcher and the
// configuration client both stamp their requests with it, and tests give them a clock of
// their own.
using Clock = std::function<std::uint64_t()>;
std::uint64_t SystemClock();

}  // namespace vexor
