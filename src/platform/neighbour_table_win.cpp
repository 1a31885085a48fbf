#include "platform/neighbour_table.h"

#include "platform/ipv4.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <cstdio>

namespace vexor {
namespace {

// Windows marks an entry stale once its reachable time has passed since the holder last
// answered; that time is drawn between half and one and a half times 30 s, so a stale holder
// answered at least this long ago, and never to a question just asked.
constexpr std::chrono::milliseconds kStaleAtLeast{15000};

// The callers ask two things of the state: whether the system still works on the address
// (Resolving: wait for its answer; Checking: wait for the remembered holder's), and whether it
// gave up (Failed: nothing answered, the address is free). Windows probes a remembered holder
// through Delay and Probe as Linux does, so those are Checking. A stale entry is a remembered
// holder that nothing has asked about yet: Known, with a hardware address that counts as
// remembered, not as an answer, through its age.
NeighbourState StateOf(NL_NEIGHBOR_STATE state) {
    switch (state) {
        case NlnsIncomplete:
            return NeighbourState::Resolving;
        case NlnsProbe:
        case NlnsDelay:
            return NeighbourState::Checking;
        case NlnsUnreachable:
            return NeighbourState::Failed;
        default:
            return NeighbourState::Known;
    }
}

std::optional<std::string> MacOf(const MIB_IPNET_ROW2& row) {
    if (row.PhysicalAddressLength != 6) return std::nullopt;
    const UCHAR* bytes = row.PhysicalAddress;
    // Entries that need no resolution (loopback, broadcast on some drivers) carry zeros.
    if ((bytes[0] | bytes[1] | bytes[2] | bytes[3] | bytes[4] | bytes[5]) == 0) return std::nullopt;
    char text[18];
    std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return std::string(text);
}

}  // namespace

std::map<Ipv4, NeighbourEntry> NeighbourEntries() {
    std::map<Ipv4, NeighbourEntry> table;
    MIB_IPNET_TABLE2* rows = nullptr;
    if (GetIpNetTable2(AF_INET, &rows) != NO_ERROR || rows == nullptr) return table;
    for (ULONG i = 0; i < rows->NumEntries; ++i) {
        const MIB_IPNET_ROW2& row = rows->Table[i];
        if (row.Address.si_family != AF_INET) continue;
        NeighbourEntry entry;
        entry.state = StateOf(row.State);
        const bool usable = row.State != NlnsIncomplete && row.State != NlnsUnreachable;
        if (usable) entry.mac = MacOf(row);
        // Entries set by hand are never confirmed and carry no age, as on Linux.
        if (row.State == NlnsReachable) {
            entry.confirmedAgo = std::chrono::milliseconds(row.ReachabilityTime.LastReachable);
        } else if (row.State == NlnsStale) {
            entry.confirmedAgo = std::max(kStaleAtLeast, std::chrono::milliseconds(row.ReachabilityTime.LastReachable));
        }
        table.emplace(Ipv4::FromNetwork(row.Address.Ipv4.sin_addr.s_addr), std::move(entry));
    }
    FreeMibTable(rows);
    return table;
}

}  // namespace vexor
