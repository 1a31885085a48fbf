#pragma once

#include <string>

namespace vexor::cli {

// A dotted-quad IPv4 address: four decimal numbers, as inet_pton reads them.
bool IsIpv4Argument(const std::string& text);

}  // namespace vexor::cli
