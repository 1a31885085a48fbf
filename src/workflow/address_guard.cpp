#include "workflow/address_guard.h"

#include "discovery/accessors.h"
#include "discovery/device_view.h"
#include "platform/ipv4.h"
#include "platform/neighbour_table.h"

#include <algorithm>

namespace vexor {

std::vector<AddressHolder> HoldersOf(const DeviceSearcher& searcher) {
    std::vector<AddressHolder> holders;
    for (const DeviceView& view : ViewsOfSearch(searcher)) {
        holders.push_back({view.ipValue, view.mac, ControlFreeText(view.name)});
    }
    return holders;
}

std::vector<NetInterface> SearchedInterfaces(const SearchOptions& options) {
    if (!options.interfaces) return ListIpv4Interfaces();
    std::vector<NetInterface> interfaces;
    for (const auto& address : *options.interfaces) {
        if (auto owner = FindInterfaceOwning(address)) interfaces.push_back(*owner);
    }
    return interfaces;
}

std::optional<LinkProbe> ProbeFor(Ipv4 address, std::optional<Ipv4> preferred,
                                  const std::vector<NetInterface>& interfaces) {
    // The interfaces whose subnet holds the address, by their own address.
    std::vector<Ipv4> onLink;
    for (const auto& each : interfaces) {
        const auto own = Ipv4::Parse(each.address);
        const auto netmask = Ipv4::Parse(each.netmask);
        if (own && netmask && own->SameSubnet(address, *netmask)) onLink.push_back(*own);
    }
    if (onLink.empty()) return std::nullopt;
    const bool preferredOnLink = preferred && std::find(onLink.begin(), onLink.end(), *preferred) != onLink.end();
    return LinkProbe{address, preferredOnLink ? *preferred : onLink.front()};
}

LinkLook LookOf(LinkAnswer answer, const std::optional<NeighbourEntry>& entry, std::chrono::milliseconds asked) {
    LinkLook look;
    look.checked = true;
    look.answer = answer;
    if (!entry || !entry->mac) return look;
    // The table keeps a holder for minutes after it left; only an answer to this probe's
    // question says it is there now. Entries set by hand carry no age and always count.
    const bool confirmed = !entry->confirmedAgo || *entry->confirmedAgo <= asked + kNeighbourAgeGrain;
    if (confirmed || answer == LinkAnswer::Answers) {
        look.neighbourMac = entry->mac;
    } else {
        look.rememberedMac = entry->mac;
    }
    return look;
}

std::vector<LinkLook> LookOnLink(AddressProber& prober, const std::vector<std::optional<LinkProbe>>& probes) {
    std::vector<LinkProbe> sent;
    for (const auto& probe : probes) {
        if (probe) sent.push_back(*probe);
    }
    const auto started = std::chrono::steady_clock::now();
    const std::vector<LinkAnswer> answers = prober.Run(sent);
    // The probes made the system resolve their addresses; a host that dropped the datagram still
    // answered that.
    const auto table = sent.empty() ? std::map<Ipv4, NeighbourEntry>{} : NeighbourEntries();
    const auto asked = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::vector<LinkLook> looks(probes.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (!probes[i]) continue;
        const auto found = table.find(probes[i]->address);
        looks[i] = LookOf(answers[k++], found == table.end() ? std::nullopt : std::optional(found->second), asked);
    }
    return looks;
}

std::optional<LinkOccupant> LinkHolder(const LinkLook& look, const std::string& mac) {
    if (!look.checked) return std::nullopt;
    if (look.neighbourMac) {
        if (*look.neighbourMac == mac) return std::nullopt;
        return LinkOccupant{look.neighbourMac};
    }
    if (look.answer == LinkAnswer::Answers) return LinkOccupant{};
    return std::nullopt;
}

namespace {

// An address is asked about on the link only through an interface whose own subnet holds it. A
// wider new netmask (/23, /8) can take in this machine's address while its narrower subnet still
// leaves the new address out: then the machine is in the new subnet, and saying it is not would
// send people looking for a cabling fault.
std::string NotOnLinkNote(Ipv4 ip, Ipv4 netmask, const std::vector<NetInterface>& machine) {
    const auto subnet = [](Ipv4 address, Ipv4 mask) {
        return address.NetworkOf(mask).ToString() + "/" + std::to_string(mask.PrefixLength());
    };
    // Which of this machine's addresses lies in the subnet `mask` makes around it and `newIp`.
    const auto sharing = [&](bool byOwnMask) -> const NetInterface* {
        for (const auto& own : machine) {
            const auto address = Ipv4::Parse(own.address);
            const auto ownMask = Ipv4::Parse(own.netmask);
            if (address && ownMask && address->SameSubnet(ip, byOwnMask ? *ownMask : netmask)) {
                return &own;
            }
        }
        return nullptr;
    };
    // Only where the search was limited to other interfaces.
    if (const NetInterface* own = sharing(true)) {
        return "not checked on the link: " + own->address + " (" + own->name +
               "), the interface of this machine in its subnet, is not searched";
    }
    if (const NetInterface* own = sharing(false)) {
        return "not checked on the link: this machine's " + own->address + " (" + own->name +
               ") is in the new subnet " + subnet(ip, netmask) + ", but its own subnet " +
               subnet(*Ipv4::Parse(own->address), *Ipv4::Parse(own->netmask)) + " does not reach " + ip.ToString();
    }
    return "not checked on the link: no interface of this machine is in its subnet";
}

}  // namespace

AddressVerdict CheckAddressFree(const std::string& mac, Ipv4 newIp, Ipv4 newNetmask,
                                const std::vector<AddressHolder>& holders, const std::vector<NetInterface>& machine,
                                const LinkLook& look) {
    AddressVerdict verdict;
    const std::string ip = newIp.ToString();
    const auto named = [](const AddressHolder& holder) {
        return holder.mac + (holder.name.empty() ? "" : " (" + holder.name + ")");
    };
    const auto refuse = [&verdict, newIp](AddressRefusal refusal, std::string holderMac, std::string problem) {
        verdict.refusal = refusal;
        verdict.address = newIp;
        verdict.holderMac = std::move(holderMac);
        verdict.problem = std::move(problem);
        return verdict;
    };
    const auto refuseListed = [&](AddressRefusal refusal, const AddressHolder& holder, std::string problem) {
        verdict.holderName = holder.name;
        verdict.holderIp = holder.ip;
        return refuse(refusal, holder.mac, std::move(problem));
    };
    for (const auto& holder : holders) {
        if (holder.ip != newIp || holder.mac == mac) continue;
        return refuseListed(AddressRefusal::HeldBySearchedDevice, holder,
                            ip + " is held by " + named(holder) + ", another device that answered the search");
    }
    for (const auto& own : machine) {
        if (Ipv4::Parse(own.address) != newIp) continue;
        verdict.interfaceName = own.name;
        return refuse(AddressRefusal::MachineAddress, {}, ip + " is an address of this machine (" + own.name + ")");
    }
    if (!look.checked) {
        verdict.note = NotOnLinkNote(newIp, newNetmask, machine);
        return verdict;
    }
    const auto holderOf = [&](const std::string& other) {
        return std::find_if(holders.begin(), holders.end(), [&](const AddressHolder& h) { return h.mac == other; });
    };
    if (const auto other = LinkHolder(look, mac)) {
        if (!other->mac) {
            return refuse(AddressRefusal::AnswersOnLink, {}, "something on the link already answers at " + ip);
        }
        if (const auto listed = holderOf(*other->mac); listed != holders.end()) {
            return refuseListed(
                AddressRefusal::HeldByListedElsewhere, *listed,
                ip + " is held by " + named(*listed) + ", which the search found at " + listed->ip.ToString());
        }
        return refuse(AddressRefusal::HeldByUnlisted, *other->mac,
                      ip + " is held by " + *other->mac + ", not a listed recorder");
    }
    // The system sent the probe to a device it remembered there, which the search finds at
    // another address now, and that device did not answer for this one: it moved away.
    if (look.answer == LinkAnswer::Unknown && look.rememberedMac && holderOf(*look.rememberedMac) != holders.end()) {
        return verdict;
    }
    if (look.answer == LinkAnswer::Unknown) {
        verdict.note = LinkProbeTellsFree()
                           ? "not checked on the link: nothing answered and nothing reported the address unreachable"
                           : "not checked on the link: this system does not report unreachable addresses";
    }
    return verdict;
}

}  // namespace vexor
