#include "platform/net_interfaces.h"

#include "platform/ipv4.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vexor {
namespace {

// The flags are the kernel's own; the names in the header must mean the same bits. IFF_LOWER_UP
// is in <linux/if.h>, which cannot be included beside <net/if.h>.
static_assert(kInterfaceUp == IFF_UP);
static_assert(kInterfaceBroadcast == IFF_BROADCAST);
static_assert(kInterfaceLoopback == IFF_LOOPBACK);
static_assert(kInterfacePointToPoint == IFF_POINTOPOINT);
static_assert(kInterfaceRunning == IFF_RUNNING);
static_assert(kInterfaceMulticast == IFF_MULTICAST);
static_assert(kInterfaceLowerUp == 1u << 16);

std::string AddressText(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return {};
    return Ipv4::FromNetwork(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr).ToString();
}

}  // namespace

std::vector<NetInterface> SystemIpv4Interfaces() {
    std::vector<NetInterface> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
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
    return result;
}

}  // namespace vexor
