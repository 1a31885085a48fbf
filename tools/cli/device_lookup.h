#pragma once

#include "discovery/device_searcher.h"

#include <cstdint>
#include <string>

namespace vexor::cli {

// The recorder a DEVICE argument names, among those a search lists (every unique
// record with `all`). An address that several recorders share names none of them.
struct DeviceLookup {
    std::string mac;      // set when exactly one recorder is named
    int exitCode = 0;     // 3 when none is named, 2 when several are
    std::string problem;  // the message for exitCode, without the "vexor-cli: " prefix
};

DeviceLookup LookupDevice(const DeviceSearcher& searcher, const std::string& device, bool all);

// Says on standard error why `lookup` named no single recorder and returns its exit code.
// When the search listed nothing at all, the problem follows what the search did on each
// interface, as an empty `search` tells it: "not found" alone would hide a cable or a
// firewall.
int ReportLookupFailure(const DeviceSearcher& searcher, const DeviceLookup& lookup, std::uint16_t port, bool all);

}  // namespace vexor::cli
