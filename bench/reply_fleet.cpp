/*
 * Builds the discovery replies of a simulated fleet and turns send and sighting times into latency
 * rows. The position of a reply in the fleet ties it all together: the MAC index points to it, and
 * the send times must be in the same order.
 */
#include "reply_fleet.h"

#include "sim/device_reply.h"
#include "discovery/accessors.h"
#include "sim/fleet.h"
#include "process_stats.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vexor::bench {

ReplyFleet MakeReplyFleet(int recorders) {
    ReplyFleet fleet;
    const auto deviceTime = static_cast<std::uint32_t>(std::time(nullptr));
    std::uint16_t sequence = 0;
    for (const auto& device : sim::GenerateFleet(recorders)) {
        // The size before push_back is the index of the reply added next, so these two lines must
        // stay in this order.
        fleet.indexOfMac.emplace(FormatMac(device.mac.data()), fleet.replies.size());
        fleet.replies.push_back(sim::BuildDiscoveryReply(device, device.protocolVersion, sequence++, deviceTime));
    }
    return fleet;
}

void AddLatency(LatencyRun& run, const ReplyFleet& fleet,
                const std::vector<std::chrono::steady_clock::time_point>& sent, const std::string& mac,
                std::chrono::steady_clock::time_point seen) {
    const auto at = fleet.indexOfMac.find(mac);
    // The second test covers a list of send times shorter than the fleet, such as an empty one.
    if (at == fleet.indexOfMac.end() || at->second >= sent.size()) return;
    run.latencies.push_back(std::chrono::duration<double, std::milli>(seen - sent[at->second]).count());
}

void PrintLatencyHeader() {
    std::printf("%-44s %7s %9s %9s %9s\n", "reply handed to the socket ->", "seen", "median", "p95", "max");
    std::printf("%-44s %7s %9s %9s %9s\n", "", "(fewest)", "ms", "ms", "ms");
}

void PrintLatencyRow(const char* what, const std::vector<LatencyRun>& runs, std::size_t expected) {
    std::vector<double> all;
    // Starts at the expected number, so it can only fall: with 100 expected and runs of 100 and 97
    // it prints 97. Failed runs count here and in the percentiles too, and the row is marked.
    std::size_t fewest = expected;
    int failed = 0;
    for (const auto& run : runs) {
        if (!run.ok) ++failed;
        fewest = std::min(fewest, run.latencies.size());
        all.insert(all.end(), run.latencies.begin(), run.latencies.end());
    }
    const Summary s = Summarize(all);
    std::printf("%-44s %7zu %9.3f %9.3f %9.3f%s\n", what, fewest, s.median, s.p95, s.max,
                failed > 0 ? "  (some runs failed)" : "");
}

}  // namespace vexor::bench
