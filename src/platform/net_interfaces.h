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
    unsigned flags = 0;   // kInterface* of the device
};

// The state of a device, as NetInterface::flags carries it: the values of Linux's IFF_*, which
// the POSIX form passes on as they are and the Windows form composes from what it is told.
constexpr unsigned kInterfaceUp = 0x1u;
constexpr unsigned kInterfaceBroadcast = 0x2u;
constexpr unsigned kInterfaceLoopback = 0x8u;
constexpr unsigned kInterfacePointToPoint = 0x10u;
constexpr unsigned kInterfaceRunning = 0x40u;
constexpr unsigned kInterfaceMulticast = 0x1000u;
// The device has a carrier (a cable plugged in, a link up).
constexpr unsigned kInterfaceLowerUp = 0x10000u;

// Why a search passes an interface by, judged from its flags.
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

// Every IPv4 address of the workstation as the system lists it, in no particular order; the
// system's part of the lists above.
std::vector<NetInterface> SystemIpv4Interfaces();

// Whether two addresses lie in the same subnet under `netmask` (all dotted text);
// false when any of them is not an address.
bool InSameSubnet(const std::string& a, const std::string& b, const std::string& netmask);

}  // namespace vexor
