#include "workflow/apply_checks.h"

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

}  // namespace

bool IsValidIpAddress(std::uint32_t packed) {
    // A last field of 0 or 255 is a network or broadcast address in a /24, which a
    // recorder must not take whatever the netmask says.
    const std::uint32_t last = packed & 0xFFu;
    if (last == 0u || last == 0xFFu) {
        return false;
    }
    for (const Range& range : kPrivateRanges) {
        if (packed >= range.first && packed <= range.last) {
            return true;
        }
    }
    return false;
}

bool IsValidNetmask(std::uint32_t packed) {
    if (packed == 0u || packed == 0xFFFFFFFFu) {
        return false;
    }
    bool seenOne = false;
    for (int bit = 0; bit < 32; ++bit) {
        if ((packed >> bit) & 1u) {
            seenOne = true;
        } else if (seenOne) {
            return false;
        }
    }
    return true;
}

bool IsValidGateway(std::uint32_t gateway, std::uint32_t ip, std::uint32_t netmask) {
    return gateway == 0u || (gateway & netmask) == (ip & netmask);
}

ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask, std::uint32_t gateway, bool dhcp) {
    if (dhcp) {
        return ApplyCheck::Ok;
    }
    if (!IsValidIpAddress(ip)) {
        return ApplyCheck::InvalidIpAddress;
    }
    if (!IsValidNetmask(netmask)) {
        return ApplyCheck::InvalidNetmask;
    }
    if (!IsValidGateway(gateway, ip, netmask)) {
        return ApplyCheck::InvalidGateway;
    }
    return ApplyCheck::Ok;
}

ApplyCheck CheckApplyInput(std::uint32_t ip, std::uint32_t netmask) {
    return CheckApplyInput(ip, netmask, 0u, false);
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

std::uint32_t PackIpv4(const std::uint8_t bytes[4]) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

void UnpackIpv4(std::uint32_t packed, std::uint8_t out[4]) {
    out[0] = static_cast<std::uint8_t>(packed >> 24);
    out[1] = static_cast<std::uint8_t>(packed >> 16);
    out[2] = static_cast<std::uint8_t>(packed >> 8);
    out[3] = static_cast<std::uint8_t>(packed);
}

}  // namespace vexor
