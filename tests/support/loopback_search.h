#pragma once

#include "discovery/device_searcher.h"

#include <chrono>
#include <cstdint>

namespace vexor::test {

// The workstation's clock during a loopback search; replies that carry a device time
// are built against it.
inline constexpr std::uint64_t kSearchClock = 1000000000;

// How long a search on loopback listens where the protocol's 3 s is not what a test is
// about: the responders there answer at once, and a loaded sanitizer build still gets its
// replies in well within it.
inline constexpr std::chrono::milliseconds kLoopbackSearch{600};

// A search that probes 127.0.0.1:`port` through `endpoints` loopback endpoints for
// kLoopbackSearch, so that a ProbeResponder or a simulator on loopback plays the LAN and
// nothing leaves the machine.
SearchOptions LoopbackSearchOptions(std::uint16_t port, int endpoints = 1);

// Waits until the search has ended; false when it is still running after `limit`.
bool WaitSearchDone(const DeviceSearcher& searcher, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Whether the system counts the datagrams it drops for a full receive buffer (Windows does not:
// tests of that count skip there, with kNoDropCount as the reason).
bool SystemCountsDrops();
inline constexpr const char* kNoDropCount =
    "the system does not count the datagrams it drops for a full receive buffer (Windows does not)";

}  // namespace vexor::test
