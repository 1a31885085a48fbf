/*
 * Lays out a discovery reply in one buffer: the header, a time block in version 3 alone, then the
 * device info block, whose fields sit at offsets from its own start.
 */
#include "support/reply_factory.h"

#include <algorithm>

namespace vexor::test {

std::vector<std::uint8_t> MakeReply(int version, const ReplyFields& f) {
    const std::size_t infoOffset = version == 3 ? kHeaderSize + kTimeBlockSize : kHeaderSize;
    // The zero fill pads short names and stands for whatever is not written below.
    std::vector<std::uint8_t> reply(infoOffset + kDeviceInfoSize, 0);
    PacketHeader header;
    header.opcode = kOpcodeDiscovery;
    header.targetMac = f.mac;
    header.targetIp = f.ip;
    header.protocolVersion = static_cast<std::uint16_t>(version);
    WriteHeader(reply.data(), header);
    if (version == 3) WriteTimeBlock(reply.data() + kHeaderSize, f.deviceTime);
    std::uint8_t* d = reply.data() + infoOffset;
    // A longer model is cut to its field, and one that fills it leaves no zero byte at the end;
    // the name below behaves alike.
    std::copy_n(f.model.begin(), std::min(f.model.size(), info::kModelNameSize), d + info::kModelName);
    std::copy(f.mac.begin(), f.mac.end(), d + info::kMacAddress);
    std::copy_n(f.name.begin(), std::min(f.name.size(), info::kDeviceNameSize), d + info::kDeviceName);
    std::copy(f.ip.begin(), f.ip.end(), d + info::kIpAddress);
    PutLe16(d + info::kWebPort, f.webPort);
    d[info::kLinkFlags] = f.linkFlags;
    std::copy(f.netmask.begin(), f.netmask.end(), d + info::kNetmask);
    std::copy(f.gateway.begin(), f.gateway.end(), d + info::kGateway);
    d[info::kDhcpEnabled] = f.dhcp;
    return reply;
}

}  // namespace vexor::test
