#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexor {

struct NetInterface {
    // The real network device ("eth0"), also for a labelled address ("eth0:1"), since
    // only a device can be bound to.
    std::string name;
    // The name the address carries: its label where it has one, else the device name.
    std::string label;
    unsigned index = 0;
    std::string address;  // dotted IPv4 text
    std::string netmask;  // dotted IPv4 text
    unsigned flags = 0;   // IFF_* of the device
};

// Why a search passes an interface by, judged from its IFF_* flags.
enum class SkipReason { None, Loopback, Down, PointToPoint, NoBroadcast, NoCarrier };

// The first reason that applies, the lasting ones (what the link is) before the
// passing ones (a cable that may be plugged in a minute later); None for an
// interface that a search uses.
SkipReason SearchSkipReason(unsigned flags);

// "loopback", "down", "point-to-point", "no broadcast", "no carrier"; empty for None.
const char* SkipReasonText(SkipReason reason);

// IPv4 interfaces that a search uses (SearchSkipReason None: up, with a carrier,
// broadcast-capable and not loopback), ordered by interface index and then by
// address, so that a search numbers them the same way every time.
std::vector<NetInterface> ListIpv4Interfaces();

// Every IPv4 address of the workstation, loopback and down devices included, in the
// same order.
std::vector<NetInterface> ListAllIpv4Interfaces();

// The interface (loopback included) that carries the given IPv4 address, if any.
std::optional<NetInterface> FindInterfaceOwning(const std::string& address);

// Whether two addresses lie in the same subnet under `netmask` (all dotted text);
// false when any of them is not an address.
bool InSameSubnet(const std::string& a, const std::string& b, const std::string& netmask);

}  // namespace vexor
