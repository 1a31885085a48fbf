#pragma once

#include "discovery/packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vexor {

inline constexpr std::size_t kDeviceInfoSize = 312;
inline constexpr std::size_t kReplyV1Size = kHeaderSize + kDeviceInfoSize;                   // 334
inline constexpr std::size_t kReplyV3Size = kHeaderSize + kTimeBlockSize + kDeviceInfoSize;  // 342

// Offsets of the fields of the 312-byte device description.
namespace info {
inline constexpr std::size_t kModelName = 128;
inline constexpr std::size_t kModelNameSize = 70;
inline constexpr std::size_t kMacAddress = 198;
inline constexpr std::size_t kDeviceName = 204;
inline constexpr std::size_t kDeviceNameSize = 64;
inline constexpr std::size_t kIpAddress = 268;
inline constexpr std::size_t kWebPort = 272;
inline constexpr std::size_t kLinkFlags = 274;
inline constexpr std::size_t kNetmask = 276;
inline constexpr std::size_t kGateway = 280;
inline constexpr std::size_t kExtraAddress1 = 284;
inline constexpr std::size_t kExtraAddress2 = 288;
inline constexpr std::size_t kDhcpEnabled = 292;
// The settings-change request carries back the description's bytes 204..292.
inline constexpr std::size_t kNetworkBlock = kDeviceName;
inline constexpr std::size_t kNetworkBlockSize = 89;
}  // namespace info

using DeviceInfo = std::array<std::uint8_t, kDeviceInfoSize>;

struct DeviceRecord {
    std::array<std::uint8_t, kHeaderSize> header{};
    std::array<std::uint8_t, kTimeBlockSize> timeBlock{};
    DeviceInfo info{};
    std::int32_t interfaceIndex = 0;
    std::uint8_t isUnique = 0;
    std::int32_t protocolVersion = 0;
    std::int32_t clockDelta = 0;
};

// Protocol version of a datagram judged by its length alone: 1, 3, or 0 (not a reply).
int ReplyVersionForLength(std::size_t count);

// The one reading of a reply datagram: the record a search keeps of it, or nothing for a
// datagram that is not a reply. `now` is the workstation's time (low 32 bits of the seconds
// since 1970) used for the clock delta. `isUnique` is left to the caller.
std::optional<DeviceRecord> ParseReply(const std::uint8_t* bytes, std::size_t count, int interfaceIndex,
                                       std::uint32_t now);

// A reply with its protocol version in front, as the fuzz and packet tests hand them around.
std::vector<std::uint8_t> MakeQueuedReply(int version, const std::uint8_t* bytes, std::size_t count);

// ParseReply of such a buffer, whose version must match the reply's length. False for a
// buffer that is not one.
bool FillRecord(DeviceRecord& record, const std::vector<std::uint8_t>& queued, int interfaceIndex, std::uint32_t now);

}  // namespace vexor
