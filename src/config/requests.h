#pragma once

#include "discovery/device_record.h"
#include "discovery/packet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// Why a settings-change request was not sent.
enum class RequestError {
    None,
    ClientClosed,
    UserNameTooLong,
    PasswordTooLong,
    DeviceNameTooLong,
    NotConvertible,
    SendFailed,
};

// A sentence for the user. Never contains the credentials themselves.
const char* RequestErrorText(RequestError error);

// A base64 field holds 64 characters, that is 48 bytes of text.
inline constexpr std::size_t kCredentialFieldSize = 64;
inline constexpr std::size_t kMaxUserNameBytes = 48;
inline constexpr std::size_t kMaxPasswordBytesV1 = 48;
// The token hashes password ":" HEX(T) "FFFF" and that must stay below 64 bytes. With
// the 8 hex digits of any present-day T this leaves 50 bytes. Holding to 50 whatever
// T is keeps the answer independent of the clock.
inline constexpr std::size_t kMaxPasswordBytesV3 = 50;
inline constexpr std::size_t kMaxDeviceNameBytes = 64;

// The second value of the token is the time block's bytes 26..29 (FF FF 00 00).
inline constexpr std::uint32_t kTokenSecondValue = 0xFFFF;

inline constexpr std::size_t kLoginBodySize = 128;
inline constexpr std::size_t kSetNetworkBodySize = 217;
inline constexpr std::size_t kBodyOffsetV1 = kHeaderSize;
inline constexpr std::size_t kBodyOffsetV3 = kHeaderSize + kTimeBlockSize;
inline constexpr std::size_t kLoginRequestSizeV1 = kBodyOffsetV1 + kLoginBodySize;            // 150
inline constexpr std::size_t kLoginRequestSizeV3 = kBodyOffsetV3 + kLoginBodySize;            // 158
inline constexpr std::size_t kSetNetworkRequestSizeV1 = kBodyOffsetV1 + kSetNetworkBodySize;  // 239
inline constexpr std::size_t kSetNetworkRequestSizeV3 = kBodyOffsetV3 + kSetNetworkBodySize;  // 247

// Status word of every request; devices answer with 0 for success.
inline constexpr std::uint16_t kRequestStatus = 0x7777;

// Offsets inside a request body (both requests, both versions).
inline constexpr std::size_t kUserNameOffset = 0;
inline constexpr std::size_t kCredentialOffset = 64;
// Bytes 128..216 of the set-network body repeat the layout of the discovery reply's
// device description from its device name on, field for field.
inline constexpr std::size_t kNetworkBlockOffset = 128;
inline constexpr std::size_t kDeviceNameOffset = 128;
inline constexpr std::size_t kNewIpOffset = 192;
inline constexpr std::size_t kWebPortOffset = 196;
inline constexpr std::size_t kLinkFlagsOffset = 198;
inline constexpr std::size_t kDhcpChoiceOffset = 199;
inline constexpr std::size_t kNetmaskOffset = 200;
inline constexpr std::size_t kGatewayOffset = 204;
inline constexpr std::size_t kExtraAddress1Offset = 208;
inline constexpr std::size_t kExtraAddress2Offset = 212;
inline constexpr std::size_t kDhcpEnabledOffset = 216;

// Version 1 selects the clear layout; every other value the version-3 layout.
inline constexpr bool UsesClearLayout(int protocolVersion) {
    return protocolVersion == 1;
}
inline constexpr std::size_t BodyOffset(int protocolVersion) {
    return UsesClearLayout(protocolVersion) ? kBodyOffsetV1 : kBodyOffsetV3;
}

// Refuse before anything starts: all texts are measured in bytes of their wire text.
RequestError CheckCredentials(std::string_view userWire, std::string_view passwordWire, int protocolVersion);
RequestError CheckDeviceName(std::string_view nameWire);

// T of a version-3 request: the low 32 bits of `now` (seconds since 1970) plus the
// device's clock delta, wrapping.
std::uint32_t RequestTime(std::uint64_t now, std::int32_t clockDelta);

struct NetworkSettings {
    Ipv4Bytes newIp{};
    Ipv4Bytes newNetmask{};
    Ipv4Bytes deviceIp{};
    MacBytes mac{};
    std::string nameWire;
    std::uint16_t webPort = 0;
    std::uint8_t dhcp = 0;
    Ipv4Bytes gateway{};
    Ipv4Bytes extraAddress1{};
    Ipv4Bytes extraAddress2{};
};

// The settings a device reported in its description, addressed to that device: what a change
// sends back for every field it does not touch. The name goes back byte for byte, its whole
// field, so that a name in any character set survives.
NetworkSettings ReportedSettings(const DeviceInfo& info);

// Each builder replaces `out` with the complete datagram, or leaves it empty and
// says why. `timeStamp` is T and only used by the version-3 layout.
RequestError BuildLoginRequest(std::vector<std::uint8_t>& out, std::uint16_t sequence, std::string_view passwordWire,
                               const Ipv4Bytes& deviceIp, const MacBytes& mac, std::string_view userWire,
                               int protocolVersion, std::uint32_t timeStamp);

RequestError BuildSetNetworkRequest(std::vector<std::uint8_t>& out, std::uint16_t sequence, const NetworkSettings& s,
                                    std::string_view userWire, std::string_view passwordWire, int protocolVersion,
                                    std::uint32_t timeStamp);

}  // namespace vexor
