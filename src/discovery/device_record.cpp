#include "discovery/device_record.h"

#include <algorithm>

namespace vexor {

int ReplyVersionForLength(std::size_t count) {
    if (count == kReplyV1Size) return 1;
    if (count == kReplyV3Size) return 3;
    return 0;
}

std::vector<std::uint8_t> MakeQueuedReply(int version, const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint8_t> queued(count + 1);
    queued[0] = static_cast<std::uint8_t>(version);
    std::copy(bytes, bytes + count, queued.begin() + 1);
    return queued;
}

bool FillRecord(DeviceRecord& record, const std::vector<std::uint8_t>& queued, int interfaceIndex, std::uint32_t now) {
    if (queued.empty()) return false;
    const std::uint8_t* reply = queued.data() + 1;
    const std::size_t count = queued.size() - 1;
    if (queued[0] == 1 && count == kReplyV1Size) {
        std::copy(reply, reply + kHeaderSize, record.header.begin());
        std::copy(reply + kHeaderSize, reply + kReplyV1Size, record.info.begin());
        record.protocolVersion = 1;
        record.clockDelta = 0;
    } else if (queued[0] == 3 && count == kReplyV3Size) {
        std::copy(reply, reply + kHeaderSize, record.header.begin());
        std::copy(reply + kHeaderSize, reply + kHeaderSize + kTimeBlockSize, record.timeBlock.begin());
        std::copy(reply + kHeaderSize + kTimeBlockSize, reply + kReplyV3Size, record.info.begin());
        record.protocolVersion = 3;
        // Wrapping 32-bit difference, read as signed: a device clock ahead of ours
        // gives a negative delta.
        record.clockDelta = static_cast<std::int32_t>(now - GetLe32(reply + kHeaderSize));
    } else {
        return false;
    }
    record.interfaceIndex = interfaceIndex;
    return true;
}

}  // namespace vexor
