#include "workflow/apply_checks.h"

#include "platform/ipv4.h"

namespace vexor {
namespace {

struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

// The private IPv4 ranges, bounds included.
constexpr Range kPrivateRanges[] = {
    {0x0A000000u, 0x0AFFFFFFu},  // 10.0.0.0 - 10.255.255.255
    {0xAC100000u, 0xAC1FFFFFu},  // 172.16.0.0 - 172.31.255.255
    {0xC0A80000u, 0xC0A8FFFFu},  // 192.168.0.0 - 192.168.255.255
};

bool IsContiguous(std::uint32_t packed) {
    return Ipv4::FromHost(packed).IsContiguousMask();
}

int PrefixLength(std::uint32_t netmask) {
    return Ipv4::FromHost(netmask).PrefixLength();
}

std::string Dotted(std::uint32_t packed) {
    return Ipv4::FromHost(packed).ToString();
}

std::string Subnet(std::uint32_t ip, std::uint32_t netmask) {
    return Ipv4::FromHost(ip).NetworkOf(Ipv4::FromHost(netmask)).ToString() + "/" +
           std::to_string(PrefixLength(netmask));
}

// Why `address` is not a host of the subnet of `ip`; empty when it is one.
std::string NotAHost(std::uint32_t address, std::uint32_t ip, std::uint32_t netmask) {
    if ((address & netmask) != (ip & netmask)) return Dotted(address) + " is outside " + Subnet(ip, netmask);
    if ((address & ~netmask) == 0u) return Dotted(address) + " is the network address of " + Subnet(ip, netmask);
    if ((address & ~netmask) == ~netmask) {
        return Dotted(address) + " is the broadcast address of " + Subnet(ip, netmask);
    }
    return {};
}

struct Explained {
    ApplyCheck check = ApplyCheck::Ok;
    std::string reason;
};

Explained Explain(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    if (dhcp) return {};
    if (!IsValidIpAddress(ip)) {
        return {ApplyCheck::InvalidIpAddress,
                Dotted(ip) + " breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
                             "172.16.0.0/12 or 192.168.0.0/16"};
    }
    if (netmask == 0u) return {ApplyCheck::InvalidNetmask, "no netmask was given"};
    if (!IsContiguous(netmask)) return {ApplyCheck::InvalidNetmask, Dotted(netmask) + " is not contiguous"};
    if (!IsValidNetmask(netmask)) {
        return {ApplyCheck::InvalidNetmask, Dotted(netmask) + " leaves no room for hosts (/31 and /32 are refused)"};
    }
    if (std::string why = NotAHost(ip, ip, netmask); !why.empty()) return {ApplyCheck::InvalidIpAddress, why};
    if (gateway == 0u) return {};
    if (gateway == ip) return {ApplyCheck::InvalidGateway, "the gateway is the recorder's own new address"};
    if (std::string why = NotAHost(gateway, ip, netmask); !why.empty()) return {ApplyCheck::InvalidGateway, why};
    return {};
}

}  // namespace

bool IsValidIpAddress(std::uint32_t packed) {
    for (const Range& range : kPrivateRanges) {
        if (packed >= range.first && packed <= range.last) {
            return true;
        }
    }
    return false;
}

bool IsValidNetmask(std::uint32_t packed) {
    return packed != 0u && IsContiguous(packed) && PrefixLength(packed) <= 30;
}

bool IsHostAddress(std::uint32_t ip, std::uint32_t netmask) {
    return NotAHost(ip, ip, netmask).empty();
}

bool IsValidGateway(std::uint32_t gateway, std::uint32_t ip, std::uint32_t netmask) {
    return gateway == 0u || (gateway != ip && NotAHost(gateway, ip, netmask).empty());
}

ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    return Explain(ip, netmask, gateway, dhcp).check;
}

ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask) {
    return CheckApplyInput(ip, netmask, 0u, false);
}

std::string ExplainApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    const Explained explained = Explain(ip, netmask, gateway, dhcp);
    if (explained.check == ApplyCheck::Ok) return {};
    return std::string(ApplyCheckMessage(explained.check)) + " " + explained.reason;
}

const char* ApplyCheckMessage(ApplyCheck check) {
    switch (check) {
        case ApplyCheck::InvalidIpAddress:
            return "Invalid IP Address!";
        case ApplyCheck::InvalidNetmask:
            return "Invalid Netmask!";
        case ApplyCheck::InvalidGateway:
            return "Invalid Gateway!";
        case ApplyCheck::Ok:
            break;
    }
    return "";
}

}  // namespace vexor
