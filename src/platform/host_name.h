#pragma once

#include <string>

namespace vexor {

// This machine's name as the network knows it (UTF-8); empty when the system does not say.
std::string HostName();

}  // namespace vexor
