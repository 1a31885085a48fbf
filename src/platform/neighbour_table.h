#pragma once

#include "platform/ipv4.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace vexor {

// Where the system stands with an address it was asked to resolve. Resolving: it is still asking
// the link; Checking: it still uses what it remembered and is about to ask (or asks) the holder
// it remembers whether it is still there; Failed: nothing answered any of its tries, which is
// what makes it report the address unreachable to a sender; Known: it holds a hardware address
// for it that needs no asking now.
enum class NeighbourState { Resolving, Checking, Failed, Known };

// One entry of the system's neighbour table (ARP).
struct NeighbourEntry {
    NeighbourState state = NeighbourState::Known;
    // "aa:bb:cc:dd:ee:ff"; absent when the entry carries none usable (never resolved, failed, or
    // a link that needs no resolution).
    std::optional<std::string> mac;
    // How long ago the holder last answered for it, and how long ago the entry last changed. The
    // table remembers a holder long after it left: an answer counts only when it came after the
    // question. Absent for an entry set by hand, which the system never asks about.
    std::optional<std::chrono::milliseconds> confirmedAgo;
    std::optional<std::chrono::milliseconds> updatedAgo;
};

// How much older than the truth an age in the table can read. Linux keeps the times in jiffies
// (up to 10 ms each) and reports them in 10 ms clock ticks, so an answer that came a moment after
// the question was asked can read up to two ticks older than the question; Windows counts in
// milliseconds.
inline constexpr std::chrono::milliseconds kNeighbourAgeGrain{20};

// The system's neighbour table, read without privileges (rtnetlink on Linux, GetIpNetTable2 on
// Windows): address -> entry; empty when it cannot be read. A host that drops every datagram
// still answers ARP, so after a datagram was sent to an address this tells whether anything
// answered for it.
std::map<Ipv4, NeighbourEntry> NeighbourEntries();

}  // namespace vexor
