#pragma once

#include <cstdint>

namespace vexor {

// The checks the Apply command makes before it touches the device. Addresses are
// packed as the address field reads them: first field in the most significant byte.

enum class ApplyCheck { Ok, InvalidIpAddress, InvalidNetmask, InvalidGateway };

// Valid only inside 10/8, 172.16/12 or 192.168/16, and never with last field 0 or 255.
bool IsValidIpAddress(std::uint32_t packed);

// Valid when the 1 bits form one unbroken run that reaches bit 31 and leaves room for both a
// network and a host part: 0.0.0.0 (what a blank field reads) and 255.255.255.255 are refused.
bool IsValidNetmask(std::uint32_t packed);

// 0.0.0.0 means "no gateway" and is valid; any other gateway must lie in the subnet that the
// netmask makes of the address, or the device could never reach it.
bool IsValidGateway(std::uint32_t gateway, std::uint32_t ip, std::uint32_t netmask);

// With DHCP the device takes its settings from the network, so the fields are not checked: a
// device still on a link-local address can be put on DHCP. Otherwise the address is checked
// first, then the netmask, then the gateway, and only the first failure is reported.
ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp);

// Static settings without a gateway.
ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask);

// The text shown in the message line; empty for Ok.
const char* ApplyCheckMessage(ApplyCheck check);

std::uint32_t PackIpv4(const std::uint8_t bytes[4]);
void UnpackIpv4(std::uint32_t packed, std::uint8_t out[4]);

}  // namespace vexor
