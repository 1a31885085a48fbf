#pragma once

#include <cstdint>
#include <string>

namespace vexor {

// What a person should check on this kind of system when a network card sent its probes and
// heard nothing back, beyond a missing recorder: one sentence, or empty where the system
// lets the replies through to a program that listens. `port` is the recorders' UDP port
// that the replies come from.
std::string SilentCardHint(std::uint16_t port);

}  // namespace vexor
