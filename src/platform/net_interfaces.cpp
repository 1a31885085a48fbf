/*
 * Selects, orders and searches the IPv4 interfaces that the system lists. Both list functions go
 * through Collect, which filters what SystemIpv4Interfaces returns by flags and sorts it;
 * SearchSkipReason is the rule behind the shorter list. Nothing is cached, so each call sees the
 * current state of the devices.
 */
#include "platform/net_interfaces.h"

#include "platform/ipv4.h"

#include <algorithm>
#include <cstdint>

namespace vexor {
namespace {

std::uint32_t HostOrder(const std::string& text) {
    return Ipv4::Parse(text).value_or(Ipv4()).Host();
}

template <typename Keep>
std::vector<NetInterface> Collect(Keep keep) {
    std::vector<NetInterface> result;
    for (auto& entry : SystemIpv4Interfaces()) {
        if (keep(entry.flags)) result.push_back(std::move(entry));
    }
    std::sort(result.begin(), result.end(), [](const NetInterface& a, const NetInterface& b) {
        // One device can carry several addresses under the same index, so the address breaks the
        // tie.
        if (a.index != b.index) return a.index < b.index;
        return HostOrder(a.address) < HostOrder(b.address);
    });
    return result;
}

}  // namespace

// For example, 0x11043 (up, broadcast, running, multicast, carrier) gives None, while 0x1003 lacks
// the carrier bit and gives NoCarrier.
SkipReason SearchSkipReason(unsigned flags) {
    if (flags & kInterfaceLoopback) return SkipReason::Loopback;
    if (!(flags & kInterfaceUp)) return SkipReason::Down;
    if (flags & kInterfacePointToPoint) return SkipReason::PointToPoint;
    if (!(flags & kInterfaceBroadcast)) return SkipReason::NoBroadcast;
    // The carrier itself, not "running": on Linux that one follows the carrier only after the
    // kernel's link watch has run, up to a second after a link comes up. A driver that cannot
    // sense its carrier reports it present.
    if (!(flags & kInterfaceLowerUp)) return SkipReason::NoCarrier;
    return SkipReason::None;
}

const char* SkipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::Loopback:
            return "loopback";
        case SkipReason::Down:
            return "down";
        case SkipReason::PointToPoint:
            return "point-to-point";
        case SkipReason::NoBroadcast:
            return "no broadcast";
        case SkipReason::NoCarrier:
            return "no carrier";
        case SkipReason::None:
            break;
    }
    return "";
}

std::vector<NetInterface> ListIpv4Interfaces() {
    return Collect([](unsigned flags) { return SearchSkipReason(flags) == SkipReason::None; });
}

std::vector<NetInterface> ListAllIpv4Interfaces() {
    return Collect([](unsigned) { return true; });
}

// The match is on exact text, so the address must be written as the system's list writes it. If
// several interfaces carry it, the one with the lowest index is returned.
std::optional<NetInterface> FindInterfaceOwning(const std::string& address) {
    for (auto& candidate : ListAllIpv4Interfaces()) {
        if (candidate.address == address) return candidate;
    }
    return std::nullopt;
}

bool InSameSubnet(const std::string& a, const std::string& b, const std::string& netmask) {
    const auto x = Ipv4::Parse(a), y = Ipv4::Parse(b), mask = Ipv4::Parse(netmask);
    // All three must have parsed before any is dereferenced; the order of the && terms ensures it.
    return x && y && mask && x->SameSubnet(*y, *mask);
}

}  // namespace vexor
