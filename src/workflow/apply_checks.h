#pragma once

#include "platform/ipv4.h"

#include <cstdint>
#include <string>

namespace vexor {

// The checks the Apply command makes before it touches the device. Addresses are
// packed as the address field reads them: first field in the most significant byte.

enum class ApplyCheck { Ok, InvalidIpAddress, InvalidNetmask, InvalidGateway };

// Valid only inside 10/8, 172.16/12 or 192.168/16.
bool IsValidIpAddress(std::uint32_t packed);

// Valid when the 1 bits form one unbroken run that reaches bit 31 and leaves room for a network
// part and at least two hosts: 0.0.0.0 (what a blank field reads), /31 and /32 are refused.
bool IsValidNetmask(std::uint32_t packed);

// Whether the address is a host of the subnet the netmask makes of it: neither that subnet's
// network address (host part all zeros) nor its broadcast address (all ones).
bool IsHostAddress(std::uint32_t ip, std::uint32_t netmask);

// 0.0.0.0 means "no gateway" and is valid; any other gateway must be a host of the subnet that
// the netmask makes of the address, or the device could never reach it, and not the address itself.
bool IsValidGateway(std::uint32_t gateway, std::uint32_t ip, std::uint32_t netmask);

// With DHCP the device takes its settings from the network, so the fields are not checked: a
// device still on a link-local address can be put on DHCP. Otherwise the address is checked
// first (a private address), then the netmask, then whether the address is a host of its
// subnet, then the gateway; only the first failure is reported.
ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp);

// The rule a failed check broke; each names which of the explanation's facts it speaks of.
enum class ApplyRule {
    None,
    PrivateRange,      // `address` (the recorder's) lies in no private range
    NoNetmask,         // no netmask was given
    NotContiguous,     // `address` (the netmask) is not one unbroken run of ones
    NoRoomForHosts,    // `address` (the netmask) is /31 or /32
    OutsideSubnet,     // `address` lies outside `network`/`prefix`
    NetworkAddress,    // `address` is the network address of `network`/`prefix`
    BroadcastAddress,  // `address` is the broadcast address of `network`/`prefix`
    GatewayIsAddress,  // the gateway is the recorder's own new address
};

// Why the input fails the checks, as facts a front end words itself.
struct ApplyExplanation {
    ApplyCheck check = ApplyCheck::Ok;
    ApplyRule rule = ApplyRule::None;
    Ipv4 address;      // the address, netmask or gateway the rule speaks of
    Ipv4 network;      // the subnet of the recorder's address, for the subnet rules
    int prefix = 0;

    friend bool operator==(const ApplyExplanation&, const ApplyExplanation&) = default;
};

// The checks of CheckApplyInput with the facts of the first failure; check Ok when none failed.
ApplyExplanation ExplainApplyCheck(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp);

// The English of an explanation, as the CLI prints it and the journal keeps it: the message of
// the failed check followed on the same line by the rule it broke; empty for Ok.
std::string ApplyExplanationText(const ApplyExplanation& explanation);

// The same checks, as the message line shows them: empty when the input is fine, else the
// message of the failed check followed on the same line by the rule it broke
// ("Invalid IP Address! 10.61.0.127 is the broadcast address of 10.61.0.0/25").
std::string ExplainApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp);

// Static settings without a gateway.
ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask);

// The text shown in the message line; empty for Ok.
const char* ApplyCheckMessage(ApplyCheck check);

}  // namespace vexor
