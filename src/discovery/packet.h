#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexor {

inline constexpr std::uint16_t kProtocolPort = 62976;
inline constexpr std::size_t kHeaderSize = 22;
inline constexpr std::size_t kTimeBlockSize = 8;
inline constexpr std::size_t kDatagramCapacity = 1024;

inline constexpr std::uint16_t kOpcodeDiscovery = 0x00A1;
inline constexpr std::uint16_t kOpcodeSetNetwork = 0x00A2;
inline constexpr std::uint16_t kOpcodeLogin = 0x00A3;
// The 0x5015 of the version-3 probe is a fixed value devices expect there, not a length.
inline constexpr std::uint16_t kProbeV3LengthField = 0x5015;

using MacBytes = std::array<std::uint8_t, 6>;
using Ipv4Bytes = std::array<std::uint8_t, 4>;

// The 22-byte header that opens every packet of the device protocol.
struct PacketHeader {
    std::uint16_t sequence = 0;
    std::uint16_t opcode = 0;
    MacBytes targetMac{};
    Ipv4Bytes targetIp{};
    std::uint16_t status = 0;
    std::uint16_t protocolVersion = 0;
    std::uint16_t lengthField = 0;
};

// Protocol integers are little-endian.
inline void PutLe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint16_t GetLe16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}
inline std::uint32_t GetLe32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
           (std::uint32_t{in[3]} << 24);
}

void WriteHeader(std::uint8_t* out, const PacketHeader& header);
PacketHeader ReadHeader(const std::uint8_t* in);

// The 8-byte time block of version-3 packets: time stamp, FF FF, 00 00.
void WriteTimeBlock(std::uint8_t* out, std::uint32_t timeStamp);

using DiscoveryProbeV1 = std::array<std::uint8_t, kHeaderSize>;
using DiscoveryProbeV3 = std::array<std::uint8_t, kHeaderSize + kTimeBlockSize>;

DiscoveryProbeV1 BuildDiscoveryProbeV1();
DiscoveryProbeV3 BuildDiscoveryProbeV3(std::uint32_t timeStamp);

}  // namespace vexor
