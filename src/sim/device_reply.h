#pragma once

#include "sim/sim_device.h"

#include <cstdint>
#include <vector>

namespace vexor::sim {

// A 334-byte (version 1) or 342-byte (version 3) discovery reply describing the
// device; `deviceTime` goes into the version-3 time block.
std::vector<std::uint8_t> BuildDiscoveryReply(const SimDevice& device, int version, std::uint16_t sequence,
                                              std::uint32_t deviceTime);

// The answer to a request: a bare header (version 1) or a header and time block
// (version 3) carrying the opcode and status.
std::vector<std::uint8_t> BuildAnswer(const SimDevice& device, int version, std::uint16_t opcode,
                                      std::uint16_t sequence, std::uint16_t status, std::uint32_t deviceTime);

}  // namespace vexor::sim
