#include "platform/net_interfaces.h"

#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vexor {
namespace {

template <typename Keep>
std::vector<NetInterface> Collect(Keep keep) {
    std::vector<NetInterface> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!keep(it->ifa_flags)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        result.push_back({it->ifa_name, if_nametoindex(it->ifa_name), text});
    }
    freeifaddrs(list);
    return result;
}

}  // namespace

std::vector<NetInterface> ListIpv4Interfaces() {
    auto result =
        Collect([](unsigned flags) { return (flags & IFF_UP) && (flags & IFF_BROADCAST) && !(flags & IFF_LOOPBACK); });
    std::sort(result.begin(), result.end(), [](const NetInterface& a, const NetInterface& b) {
        if (a.index != b.index) return a.index < b.index;
        in_addr x{}, y{};
        inet_pton(AF_INET, a.address.c_str(), &x);
        inet_pton(AF_INET, b.address.c_str(), &y);
        return ntohl(x.s_addr) < ntohl(y.s_addr);
    });
    return result;
}

std::optional<NetInterface> FindInterfaceOwning(const std::string& address) {
    for (auto& candidate : Collect([](unsigned) { return true; })) {
        if (candidate.address == address) return candidate;
    }
    return std::nullopt;
}

}  // namespace vexor
