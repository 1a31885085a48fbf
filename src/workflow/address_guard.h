#pragma once

#include "discovery/device_searcher.h"
#include "platform/net_interfaces.h"
#include "platform/ipv4.h"
#include "platform/neighbour_table.h"
#include "workflow/address_prober.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// A device that answered a search, and the address it answers at.
struct AddressHolder {
    Ipv4 ip;
    std::string mac;
    std::string name;  // display text, control characters replaced
};

// Every device of the search's table (read after Done), any model: one entry per hardware
// address, the record that the table keeps.
std::vector<AddressHolder> HoldersOf(const DeviceSearcher& searcher);

// What the link said about an address: the probe's answer, and the neighbour table's entry read
// after it.
struct LinkLook {
    bool checked = false;  // false: no interface of this machine is in the address's subnet
    LinkAnswer answer = LinkAnswer::Unknown;
    // The holder that answered for the address during the probe (ARP, or the datagram itself).
    std::optional<std::string> neighbourMac;
    // The holder the system still remembered from before and did not ask again: nobody said it is
    // there now.
    std::optional<std::string> rememberedMac;
};

// The look at an address from the probe's answer and the neighbour table's entry, read `asked`
// after the probe began. Only what the holder confirmed after the probe was sent names a holder
// (or an entry set by hand); a datagram that was answered names the holder it was sent to.
LinkLook LookOf(LinkAnswer answer, const std::optional<NeighbourEntry>& entry, std::chrono::milliseconds asked);

// The interfaces a search with these options uses: the given addresses' interfaces, or every
// interface a search takes.
std::vector<NetInterface> SearchedInterfaces(const SearchOptions& options);

// Where a probe of `address` leaves from: `preferred` when its subnet holds the address, else
// the first of `interfaces` whose subnet does. Nothing when no interface is on its link.
std::optional<LinkProbe> ProbeFor(Ipv4 address, std::optional<Ipv4> preferred,
                                  const std::vector<NetInterface>& interfaces);

// Probes each address (at once) and reads the neighbour table after. Blocks up to the prober's
// wait; `prober.Cancel()` ends it early with the rest left unknown.
std::vector<LinkLook> LookOnLink(AddressProber& prober, const std::vector<std::optional<LinkProbe>>& probes);

// Something other than the recorder that answers at an address on the link.
struct LinkOccupant {
    std::optional<std::string> mac;  // its hardware address, when the link named one
};

// Whether anything but the recorder `mac` holds `ip` on the link, by what `look` saw. A
// remembered holder is none.
std::optional<LinkOccupant> LinkHolder(const LinkLook& look, const std::string& mac);

// Why a new address is not the recorder's to take. Front ends decide by this and by the facts
// beside it, never by the sentence.
enum class AddressRefusal {
    None,
    HeldBySearchedDevice,   // another device of the search answers at it (holderMac, holderName)
    MachineAddress,         // it is an address of this machine (interfaceName)
    AnswersOnLink,          // something on the link answers at it, no hardware address known
    HeldByListedElsewhere,  // a device the search found at holderIp answers for it (holderMac, holderName)
    HeldByUnlisted,         // a device the search did not find answers for it (holderMac)
};

// The verdict on a new address for the recorder `mac`, which now answers at `currentIp`.
struct AddressVerdict {
    AddressRefusal refusal = AddressRefusal::None;
    Ipv4 address;               // the address refused
    std::string holderMac;      // the holder's hardware address, where one is known
    std::string holderName;     // the holder's name, where the search found it (may be empty)
    Ipv4 holderIp;              // where the search found the holder
    std::string interfaceName;  // MachineAddress: the interface of this machine holding it
    std::string problem;        // a sentence; empty when nothing holds the address
    std::string note;           // what could not be checked; empty when everything was
};

// Held when another device of `holders` answers at it, when it is an address of this machine
// (`machine`: every IPv4 address, down devices included), or when something else holds it on
// the link; a holder on the link that is a device of `holders` at another address is named as
// that device. The recorder's own current address is never held against it. Where the probe
// could not tell and the system only remembers a device of `holders` that now answers
// elsewhere there, the address it left is free: that device was sent the probe and did not
// answer for it. `newNetmask` words the note of an address the link could not be asked about.
AddressVerdict CheckAddressFree(const std::string& mac, Ipv4 newIp, Ipv4 newNetmask,
                                const std::vector<AddressHolder>& holders, const std::vector<NetInterface>& machine,
                                const LinkLook& look);

}  // namespace vexor
