#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexor {

struct NetInterface {
    std::string name;
    unsigned index = 0;
    std::string address;  // dotted IPv4 text
};

// IPv4 interfaces that are up and broadcast-capable and not loopback, ordered by
// interface index and then by address, so that a search numbers them the same way
// every time.
std::vector<NetInterface> ListIpv4Interfaces();

// The interface (loopback included) that carries the given IPv4 address, if any.
std::optional<NetInterface> FindInterfaceOwning(const std::string& address);

}  // namespace vexor
