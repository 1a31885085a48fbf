#pragma once

#include <map>
#include <string>

namespace vexor {

// The system's neighbour table (ARP), read over rtnetlink without privileges: every IPv4 address
// resolved to a hardware address, dotted text -> "aa:bb:cc:dd:ee:ff". An address never resolved,
// or whose resolution failed, is absent. A host that drops every datagram still answers ARP, so
// after a datagram was sent to an address this tells whether anything holds it.
std::map<std::string, std::string> NeighbourTable();

// Where the system stands with each address it was asked to resolve. Resolving: it is still
// asking the link; Failed: nothing answered any of its tries, which is what makes it report the
// address unreachable to a sender.
enum class NeighbourState { Resolving, Failed, Other };
std::map<std::string, NeighbourState> NeighbourStates();

}  // namespace vexor
