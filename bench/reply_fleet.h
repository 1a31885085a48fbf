#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor::bench {

// A simulated fleet's discovery replies, one per recorder, and which reply is whose, so that
// a recorder seen somewhere can be matched to the moment its reply was sent.
struct ReplyFleet {
    std::vector<std::vector<std::uint8_t>> replies;
    std::unordered_map<std::string, std::size_t> indexOfMac;  // "aa:bb:..." -> reply
};

ReplyFleet MakeReplyFleet(int recorders);

// The latencies in ms of the recorders one run saw.
struct LatencyRun {
    bool ok = false;
    std::vector<double> latencies;
};

// Adds the time from the send of `mac`'s reply to `seen`; a MAC of no reply adds nothing.
void AddLatency(LatencyRun& run, const ReplyFleet& fleet,
                const std::vector<std::chrono::steady_clock::time_point>& sent, const std::string& mac,
                std::chrono::steady_clock::time_point seen);

// One line of a latency table: the fewest recorders a run saw, and the median, 95th
// percentile and maximum over all runs.
void PrintLatencyRow(const char* what, const std::vector<LatencyRun>& runs, std::size_t expected);
void PrintLatencyHeader();

}  // namespace vexor::bench
