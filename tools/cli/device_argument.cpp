/*
 * Checks an argument by parsing it and discarding the parsed address.
 */
#include "device_argument.h"

#include "platform/ipv4.h"

namespace vexor::cli {

bool IsIpv4Argument(const std::string& text) {
    return Ipv4::Parse(text).has_value();
}

}  // namespace vexor::cli
