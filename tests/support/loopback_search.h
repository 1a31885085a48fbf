#pragma once

#include "discovery/device_searcher.h"

#include <chrono>
#include <cstdint>

namespace vexor::test {

// The workstation's clock during a loopback search; replies that carry a device time
// are built against it.
inline constexpr std::uint64_t kSearchClock = 1000000000;

// A search that probes 127.0.0.1:`port` through `endpoints` loopback endpoints, so that a
// ProbeResponder or a simulator on loopback plays the LAN and nothing leaves the machine.
SearchOptions LoopbackSearchOptions(std::uint16_t port, int endpoints = 1);

// Polls until the search has ended; false when it is still running after `limit`.
bool WaitSearchDone(const DeviceSearcher& searcher,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

}  // namespace vexor::test
