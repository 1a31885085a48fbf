#include "platform/net_interfaces.h"

#include "platform/ipv4.h"

#include <algorithm>
#include <cstdint>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vexor {
namespace {

// IFF_LOWER_UP of <linux/if.h>, which cannot be included beside <net/if.h>.
constexpr unsigned kLowerUp = 1u << 16;

std::string AddressText(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return {};
    return Ipv4::FromNetwork(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr).ToString();
}

std::uint32_t HostOrder(const std::string& text) {
    return Ipv4::Parse(text).value_or(Ipv4()).Host();
}

template <typename Keep>
std::vector<NetInterface> Collect(Keep keep) {
    std::vector<NetInterface> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!keep(it->ifa_flags)) continue;
        NetInterface entry;
        entry.label = it->ifa_name;
        // getifaddrs names an IPv4 address by its label; the device is the part before ':'.
        entry.name = entry.label.substr(0, entry.label.find(':'));
        entry.index = if_nametoindex(entry.name.c_str());
        entry.address = AddressText(it->ifa_addr);
        entry.netmask = AddressText(it->ifa_netmask);
        entry.flags = it->ifa_flags;
        if (entry.address.empty()) continue;
        result.push_back(std::move(entry));
    }
    freeifaddrs(list);
    std::sort(result.begin(), result.end(), [](const NetInterface& a, const NetInterface& b) {
        if (a.index != b.index) return a.index < b.index;
        return HostOrder(a.address) < HostOrder(b.address);
    });
    return result;
}

}  // namespace

SkipReason SearchSkipReason(unsigned flags) {
    if (flags & IFF_LOOPBACK) return SkipReason::Loopback;
    if (!(flags & IFF_UP)) return SkipReason::Down;
    if (flags & IFF_POINTOPOINT) return SkipReason::PointToPoint;
    if (!(flags & IFF_BROADCAST)) return SkipReason::NoBroadcast;
    // The carrier itself, not IFF_RUNNING: that one follows the carrier only after the
    // kernel's link watch has run, up to a second after a link comes up. A driver
    // that cannot sense its carrier reports it present.
    if (!(flags & kLowerUp)) return SkipReason::NoCarrier;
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

std::optional<NetInterface> FindInterfaceOwning(const std::string& address) {
    for (auto& candidate : ListAllIpv4Interfaces()) {
        if (candidate.address == address) return candidate;
    }
    return std::nullopt;
}

bool InSameSubnet(const std::string& a, const std::string& b, const std::string& netmask) {
    const auto x = Ipv4::Parse(a), y = Ipv4::Parse(b), mask = Ipv4::Parse(netmask);
    return x && y && mask && x->SameSubnet(*y, *mask);
}

}  // namespace vexor
