#include "platform/system_hints.h"

namespace vexor {

// Linux distributions that run a firewall at all let a program's own replies back in, and
// the messages already name a firewall in general.
std::string SilentCardHint(std::uint16_t /*port*/) {
    return {};
}

}  // namespace vexor
