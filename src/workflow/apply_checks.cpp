/*
 * Decides whether a recorder may be given a set of address fields, and words the reason when it
 * may not. ExplainApplyCheck holds the order of the checks and stops at the first failure;
 * CheckApplyInput keeps only its check, and ExplainApplyInput passes its result through
 * ApplyExplanationText. Addresses stay packed integers for the bit tests and become Ipv4 values
 * for mask work and text. Nothing is stored between calls.
 */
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

// Why `address` is not a host of the subnet of `ip`; rule None when it is one.
ApplyExplanation NotAHost(ApplyCheck check, std::uint32_t address, std::uint32_t ip, std::uint32_t netmask) {
    ApplyExplanation why{check, ApplyRule::None, Ipv4::FromHost(address),
                         Ipv4::FromHost(ip).NetworkOf(Ipv4::FromHost(netmask)), PrefixLength(netmask)};
    if ((address & netmask) != (ip & netmask)) {
        why.rule = ApplyRule::OutsideSubnet;
    } else if ((address & ~netmask) == 0u) {
        why.rule = ApplyRule::NetworkAddress;
    } else if ((address & ~netmask) == ~netmask) {
        why.rule = ApplyRule::BroadcastAddress;
    }
    return why;
}

// For rules that do not speak of a subnet: network and prefix stay empty, and ApplyExplanationText
// does not print them for these rules.
ApplyExplanation Broken(ApplyCheck check, ApplyRule rule, std::uint32_t address = 0u) {
    return {check, rule, Ipv4::FromHost(address), {}, 0};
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
    // Contiguity is tested before the length, as a prefix length describes only an unbroken run.
    // The limit of 30 leaves two host bits: four addresses, of which two are hosts.
    return packed != 0u && IsContiguous(packed) && PrefixLength(packed) <= 30;
}

bool IsHostAddress(std::uint32_t ip, std::uint32_t netmask) {
    // The address serves as its own subnet reference, so OutsideSubnet cannot come out; only the
    // network and broadcast rules can.
    return NotAHost(ApplyCheck::Ok, ip, ip, netmask).rule == ApplyRule::None;
}

bool IsValidGateway(std::uint32_t gateway, std::uint32_t ip, std::uint32_t netmask) {
    return gateway == 0u || (gateway != ip && NotAHost(ApplyCheck::Ok, gateway, ip, netmask).rule == ApplyRule::None);
}

ApplyExplanation ExplainApplyCheck(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    if (dhcp) return {};
    if (!IsValidIpAddress(ip)) return Broken(ApplyCheck::InvalidIpAddress, ApplyRule::PrivateRange, ip);
    if (netmask == 0u) return Broken(ApplyCheck::InvalidNetmask, ApplyRule::NoNetmask);
    if (!IsContiguous(netmask)) return Broken(ApplyCheck::InvalidNetmask, ApplyRule::NotContiguous, netmask);
    // Zero and broken runs have returned by now, so only a prefix above 30 can fail here.
    if (!IsValidNetmask(netmask)) return Broken(ApplyCheck::InvalidNetmask, ApplyRule::NoRoomForHosts, netmask);
    // Needs a netmask that has passed, hence its place after the netmask checks, though the
    // failure is reported against the address.
    if (auto why = NotAHost(ApplyCheck::InvalidIpAddress, ip, ip, netmask); why.rule != ApplyRule::None) return why;
    if (gateway == 0u) return {};
    // Has to be asked apart: the address has just passed as a host of its subnet, so NotAHost
    // would accept the same value as a gateway.
    if (gateway == ip) return Broken(ApplyCheck::InvalidGateway, ApplyRule::GatewayIsAddress);
    if (auto why = NotAHost(ApplyCheck::InvalidGateway, gateway, ip, netmask); why.rule != ApplyRule::None) return why;
    return {};
}

std::string ApplyExplanationText(const ApplyExplanation& why) {
    if (why.check == ApplyCheck::Ok) return {};
    const std::string address = why.address.ToString();
    const std::string subnet = why.network.ToString() + "/" + std::to_string(why.prefix);
    std::string reason;
    switch (why.rule) {
        case ApplyRule::None:
            break;
        case ApplyRule::PrivateRange:
            reason = address + " breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
                               "172.16.0.0/12 or 192.168.0.0/16";
            break;
        case ApplyRule::NoNetmask:
            reason = "no netmask was given";
            break;
        case ApplyRule::NotContiguous:
            reason = address + " is not contiguous";
            break;
        case ApplyRule::NoRoomForHosts:
            reason = address + " leaves no room for hosts (/31 and /32 are refused)";
            break;
        case ApplyRule::OutsideSubnet:
            reason = address + " is outside " + subnet;
            break;
        case ApplyRule::NetworkAddress:
            reason = address + " is the network address of " + subnet;
            break;
        case ApplyRule::BroadcastAddress:
            reason = address + " is the broadcast address of " + subnet;
            break;
        case ApplyRule::GatewayIsAddress:
            reason = "the gateway is the recorder's own new address";
            break;
    }
    return std::string(ApplyCheckMessage(why.check)) + " " + reason;
}

ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    return ExplainApplyCheck(ip, netmask, gateway, dhcp).check;
}

ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask) {
    return CheckApplyInput(ip, netmask, 0u, false);
}

std::string ExplainApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    return ApplyExplanationText(ExplainApplyCheck(ip, netmask, gateway, dhcp));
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
