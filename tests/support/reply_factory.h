#pragma once

#include "discovery/device_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexor::test {

// Fields of a discovery reply that the tests vary; everything else stays zero.
struct ReplyFields {
    std::string model = "VXR-404K";
    std::string name = "Recorder";
    MacBytes mac{0x02, 0x4e, 0x7a, 0xab, 0xcd, 0xef};
    Ipv4Bytes ip{192, 168, 0, 10};
    Ipv4Bytes netmask{255, 255, 255, 0};
    Ipv4Bytes gateway{192, 168, 0, 1};
    std::uint16_t webPort = 80;
    std::uint8_t linkFlags = 0;
    std::uint8_t dhcp = 0;
    std::uint32_t deviceTime = 0;  // version 3 only
};

std::vector<std::uint8_t> MakeReply(int version, const ReplyFields& fields);

}  // namespace vexor::test
