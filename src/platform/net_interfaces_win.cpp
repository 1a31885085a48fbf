#include "platform/net_interfaces.h"

#include "platform/ipv4.h"
#include "platform/wide_text_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

namespace vexor {
namespace {

// What Linux would say of the device, from what Windows tells of the adapter.
unsigned FlagsOf(const IP_ADAPTER_ADDRESSES& adapter) {
    unsigned flags = 0;
    // Windows lists no adapter that was turned off by hand; of the ones it lists, only the
    // administrative state tells "down" from "no cable".
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = adapter.Luid;
    const bool administrativeKnown = GetIfEntry2(&row) == NO_ERROR;
    if (!administrativeKnown || row.AdminStatus == NET_IF_ADMIN_STATUS_UP) flags |= kInterfaceUp;
    if (adapter.OperStatus == IfOperStatusUp) flags |= kInterfaceRunning | kInterfaceLowerUp;
    if ((adapter.Flags & IP_ADAPTER_NO_MULTICAST) == 0) flags |= kInterfaceMulticast;
    switch (adapter.IfType) {
        case IF_TYPE_SOFTWARE_LOOPBACK:
            flags |= kInterfaceLoopback;
            break;
        case IF_TYPE_PPP:
        case IF_TYPE_TUNNEL:
            flags |= kInterfacePointToPoint;
            break;
        default:
            flags |= kInterfaceBroadcast;
            break;
    }
    return flags;
}

// The adapters with their IPv4 addresses; empty when the system does not say.
std::vector<unsigned char> ReadAdapters() {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // The list may grow between the call that sizes it and the one that reads it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.assign(size, 0);
        const ULONG result = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_BUFFER_OVERFLOW) break;
    }
    return {};
}

}  // namespace

std::vector<NetInterface> SystemIpv4Interfaces() {
    std::vector<NetInterface> result;
    auto buffer = ReadAdapters();
    if (buffer.empty()) return result;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        const unsigned flags = FlagsOf(*adapter);
        // The name an installer sees in the system's settings ("Ethernet 2", "Wi-Fi"); Windows
        // has no labelled addresses, so it is the label too.
        const std::string name = adapter->FriendlyName != nullptr ? Utf8OfWide(adapter->FriendlyName) : std::string();
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) continue;
            NetInterface entry;
            entry.name = name;
            entry.label = name;
            entry.index = adapter->IfIndex;
            entry.address =
                Ipv4::FromNetwork(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr).ToString();
            entry.netmask = Ipv4::MaskOfPrefix(unicast->OnLinkPrefixLength).ToString();
            entry.flags = flags;
            result.push_back(std::move(entry));
        }
    }
    return result;
}

}  // namespace vexor
