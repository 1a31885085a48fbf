#pragma once

#include <optional>
#include <string>

namespace vexor {

// The hardware address ("aa:bb:cc:dd:ee:ff") that the system's neighbour table (ARP) holds for
// an IPv4 address, read over rtnetlink without privileges. Nothing when the table has no
// entry with a hardware address for it: never resolved, or resolution failed. A host that
// drops every datagram still answers ARP, so after a datagram was sent to the address this
// tells whether anything holds it.
std::optional<std::string> NeighbourMac(const std::string& ipv4);

}  // namespace vexor
