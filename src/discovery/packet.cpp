/*
 * Lays out the protocol's header and time block byte by byte and builds the two discovery probes
 * from them. WriteHeader and ReadHeader share one set of offsets, so a field moved in one must
 * move in the other.
 */
#include "discovery/packet.h"

#include <algorithm>

namespace vexor {

void WriteHeader(std::uint8_t* out, const PacketHeader& header) {
    out[0] = 0xFD;
    out[1] = 0xFD;
    PutLe16(out + 2, header.sequence);
    PutLe16(out + 4, header.opcode);
    std::copy(header.targetMac.begin(), header.targetMac.end(), out + 6);
    std::copy(header.targetIp.begin(), header.targetIp.end(), out + 12);
    PutLe16(out + 16, header.status);
    PutLe16(out + 18, header.protocolVersion);
    PutLe16(out + 20, header.lengthField);
}

// Takes no length and does not look at the two leading FD bytes: the caller must pass at least
// kHeaderSize readable bytes.
PacketHeader ReadHeader(const std::uint8_t* in) {
    PacketHeader header;
    header.sequence = GetLe16(in + 2);
    header.opcode = GetLe16(in + 4);
    std::copy(in + 6, in + 12, header.targetMac.begin());
    std::copy(in + 12, in + 16, header.targetIp.begin());
    header.status = GetLe16(in + 16);
    header.protocolVersion = GetLe16(in + 18);
    header.lengthField = GetLe16(in + 20);
    return header;
}

void WriteTimeBlock(std::uint8_t* out, std::uint32_t timeStamp) {
    PutLe32(out, timeStamp);
    out[4] = 0xFF;
    out[5] = 0xFF;
    out[6] = 0x00;
    out[7] = 0x00;
}

namespace {
PacketHeader ProbeHeader(std::uint16_t version, std::uint16_t lengthField) {
    PacketHeader header;
    header.opcode = kOpcodeDiscovery;
    // All FF is the broadcast hardware address, so the probe names no single device; sequence,
    // target IP and status stay 0.
    header.targetMac.fill(0xFF);
    header.protocolVersion = version;
    header.lengthField = lengthField;
    return header;
}
}  // namespace

DiscoveryProbeV1 BuildDiscoveryProbeV1() {
    DiscoveryProbeV1 probe{};
    WriteHeader(probe.data(), ProbeHeader(1, 0));
    return probe;
}

DiscoveryProbeV3 BuildDiscoveryProbeV3(std::uint32_t timeStamp) {
    DiscoveryProbeV3 probe{};
    WriteHeader(probe.data(), ProbeHeader(3, kProbeV3LengthField));
    // The block starts at byte 22, right behind the header, and its 8 bytes fill the 30-byte probe
    // exactly.
    WriteTimeBlock(probe.data() + kHeaderSize, timeStamp);
    return probe;
}

}  // namespace vexor
