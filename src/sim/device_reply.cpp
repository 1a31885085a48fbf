/*
 * Builds the datagrams a simulated device sends: a discovery reply carrying its full record, and a
 * short answer carrying a status. Both start with a header holding the device's own addresses,
 * followed in version 3 by a time block. Buffers start zeroed at their final size, and fields are
 * then written at fixed offsets.
 */
#include "sim/device_reply.h"

#include "discovery/device_record.h"

#include <algorithm>

namespace vexor::sim {

namespace {

// The target fields carry the device's own MAC and IP, although the device is the sender. Status
// and length are left for the caller to set.
PacketHeader OwnHeader(const SimDevice& device, int version, std::uint16_t opcode, std::uint16_t sequence) {
    PacketHeader header;
    header.sequence = sequence;
    header.opcode = opcode;
    header.targetMac = device.mac;
    header.targetIp = device.ip;
    header.protocolVersion = static_cast<std::uint16_t>(version);
    return header;
}

// Texts longer than their field are cut where the next field begins, without a terminator.
void PutText(std::uint8_t* at, std::size_t size, const std::string& text) {
    // With a size of 4, "camera" is written as "came". A shorter text leaves the rest of its field
    // as it was, which is zero in a fresh reply.
    std::copy_n(text.begin(), std::min(size, text.size()), at);
}

void PutIpv4(std::uint8_t* at, const Ipv4Bytes& ip) {
    std::copy(ip.begin(), ip.end(), at);
}

}  // namespace

std::vector<std::uint8_t> BuildDiscoveryReply(const SimDevice& device, int version, std::uint16_t sequence,
                                              std::uint32_t deviceTime) {
    // Version 3 puts the time block between header and device record, so the record starts later;
    // every other version has it directly after the header.
    const std::size_t infoOffset = version == 3 ? kHeaderSize + kTimeBlockSize : kHeaderSize;
    std::vector<std::uint8_t> reply(infoOffset + kDeviceInfoSize, 0);

    PacketHeader header = OwnHeader(device, version, kOpcodeDiscovery, sequence);
    // Counts the device record alone, without the header or the version 3 time block.
    header.lengthField = static_cast<std::uint16_t>(kDeviceInfoSize);
    WriteHeader(reply.data(), header);
    if (version == 3) WriteTimeBlock(reply.data() + kHeaderSize, deviceTime);

    // The info offsets count from the start of the record, not of the datagram, so the same writes
    // serve every version.
    std::uint8_t* d = reply.data() + infoOffset;
    PutText(d + info::kModelName, info::kModelNameSize, device.model);
    std::copy(device.mac.begin(), device.mac.end(), d + info::kMacAddress);
    PutText(d + info::kDeviceName, info::kDeviceNameSize, device.name);
    PutIpv4(d + info::kIpAddress, device.ip);
    PutLe16(d + info::kWebPort, device.webPort);
    d[info::kLinkFlags] = device.linkFlags;
    PutIpv4(d + info::kNetmask, device.netmask);
    PutIpv4(d + info::kGateway, device.gateway);
    PutIpv4(d + info::kExtraAddress1, device.extra1);
    PutIpv4(d + info::kExtraAddress2, device.extra2);
    d[info::kDhcpEnabled] = device.dhcp;
    return reply;
}

std::vector<std::uint8_t> BuildAnswer(const SimDevice& device, int version, std::uint16_t opcode,
                                      std::uint16_t sequence, std::uint16_t status, std::uint32_t deviceTime) {
    // Nothing follows the header but the version 3 time block; the outcome travels in the header's
    // status field.
    std::vector<std::uint8_t> answer(version == 3 ? kHeaderSize + kTimeBlockSize : kHeaderSize, 0);
    PacketHeader header = OwnHeader(device, version, opcode, sequence);
    header.status = status;
    WriteHeader(answer.data(), header);
    if (version == 3) WriteTimeBlock(answer.data() + kHeaderSize, deviceTime);
    return answer;
}

}  // namespace vexor::sim
