#pragma once

#include <cstdint>

namespace vexor {

// The checks the Apply command makes before it touches the device. Addresses are
// packed as the address field reads them: first field in the most significant byte.

enum class ApplyCheck { Ok, InvalidIpAddress, InvalidNetmask };

// Valid only inside 10/8, 172.16/12 or 192.168/16, and never with last field 0 or 255.
bool IsValidIpAddress(std::uint32_t packed);

// Valid when the 1 bits form one unbroken run that reaches bit 31; no 1 bit is valid too.
bool IsValidNetmask(std::uint32_t packed);

// The address is checked first, so a bad address hides a bad netmask.
ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask);

// The text shown in the message line; empty for Ok.
const char* ApplyCheckMessage(ApplyCheck check);

std::uint32_t PackIpv4(const std::uint8_t bytes[4]);
void UnpackIpv4(std::uint32_t packed, std::uint8_t out[4]);

}  // namespace vexor
