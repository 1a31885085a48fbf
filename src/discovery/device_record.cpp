/*
 * Recognises a reply datagram by its exact length and splits it into a device record. ParseReply
 * does the splitting; MakeQueuedReply puts a version byte in front of a reply, and FillRecord
 * checks that byte against the length before parsing the rest.
 */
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

std::optional<DeviceRecord> ParseReply(const std::uint8_t* reply, std::size_t count, int interfaceIndex,
                                       std::uint32_t now) {
    DeviceRecord record;
    if (count == kReplyV1Size) {
        std::copy(reply, reply + kHeaderSize, record.header.begin());
        std::copy(reply + kHeaderSize, reply + kReplyV1Size, record.info.begin());
        record.protocolVersion = 1;
        // With no time block in this layout, there is no device time to compare, and
        // record.timeBlock stays zero.
        record.clockDelta = 0;
    } else if (count == kReplyV3Size) {
        std::copy(reply, reply + kHeaderSize, record.header.begin());
        std::copy(reply + kHeaderSize, reply + kHeaderSize + kTimeBlockSize, record.timeBlock.begin());
        std::copy(reply + kHeaderSize + kTimeBlockSize, reply + kReplyV3Size, record.info.begin());
        record.protocolVersion = 3;
        // Wrapping 32-bit difference, read as signed: a device clock ahead of ours
        // gives a negative delta.
        record.clockDelta = static_cast<std::int32_t>(now - GetLe32(reply + kHeaderSize));
    } else {
        return std::nullopt;
    }
    record.interfaceIndex = interfaceIndex;
    return record;
}

bool FillRecord(DeviceRecord& record, const std::vector<std::uint8_t>& queued, int interfaceIndex, std::uint32_t now) {
    // The empty test comes first because size() - 1 would wrap around.
    if (queued.empty() || ReplyVersionForLength(queued.size() - 1) != queued[0]) return false;
    auto parsed = ParseReply(queued.data() + 1, queued.size() - 1, interfaceIndex, now);
    // A version byte of 0 before a length that fits no reply passes the comparison above and is
    // stopped here.
    if (!parsed) return false;
    // ParseReply leaves isUnique at 0, so the caller's mark is carried across the overwrite.
    const std::uint8_t isUnique = record.isUnique;
    record = *parsed;
    record.isUnique = isUnique;
    return true;
}

}  // namespace vexor
