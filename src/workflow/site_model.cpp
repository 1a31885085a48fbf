/*
 * Keeps one entry per hardware address and turns what searches find into appeared, changed and
 * gone events. While a search runs, OnReply takes single replies; at its end OnSearchDone takes
 * the whole table. Both hand a known recorder's view to Compare, which decides whether the
 * difference is an event and replaces the stored view. OnSearchDone alone counts misses and ends a
 * recorder's time as newly appeared, so it has to run once per finished search.
 */
#include "workflow/site_model.h"

#include <set>
#include <tuple>

namespace vexor {
namespace {

// What the lists show of a recorder; the rest of its view follows from these fields or is
// nothing a user sees change.
auto Shown(const DeviceView& device) {
    // A field left out here can differ without an event, and Compare then keeps the old stored
    // view too.
    return std::tie(device.name, device.model, device.ip, device.netmask, device.gateway, device.mac, device.mode,
                    device.webPort, device.protocolVersion, device.localAddress);
}

bool SameShown(const DeviceView& a, const DeviceView& b) {
    return Shown(a) == Shown(b);
}

// The same recorder, told apart only by which of its replies stands for it.
bool SameButRepresentation(const DeviceView& a, DeviceView b) {
    b.localAddress = a.localAddress;
    b.protocolVersion = a.protocolVersion;
    return SameShown(a, b);
}

}  // namespace

const char* SiteEventName(SiteEvent::Kind kind) {
    switch (kind) {
        case SiteEvent::Kind::Appeared:
            return "appeared";
        case SiteEvent::Kind::Changed:
            return "changed";
        case SiteEvent::Kind::Gone:
            return "gone";
    }
    return "";
}

const DeviceView* SiteModel::Find(const std::string& mac) const {
    auto it = known_.find(mac);
    return it == known_.end() ? nullptr : &it->second.device;
}

int SiteModel::Misses(const std::string& mac) const {
    auto it = known_.find(mac);
    return it == known_.end() ? 0 : it->second.misses;
}

std::optional<SiteEvent> SiteModel::Compare(Known& known, const DeviceView& device) {
    if (SameShown(known.device, device)) return std::nullopt;
    if (known.appearedThisSearch && SameButRepresentation(known.device, device)) {
        known.device = device;
        return std::nullopt;
    }
    // The event copies the old view, so it must be built before the next line overwrites it.
    SiteEvent event{SiteEvent::Kind::Changed, device, known.device};
    known.device = device;
    return event;
}

std::optional<SiteEvent> SiteModel::OnReply(const DeviceView& device) {
    auto [it, isNew] = known_.try_emplace(device.mac, Known{device});
    if (isNew) return SiteEvent{SiteEvent::Kind::Appeared, device, {}};
    Known& known = it->second;
    // Heard in this search, so its table will list it: no longer missed.
    known.misses = 0;
    // A stored version 2 makes a version 1 reply wait for the table, but the reply has already
    // reset the misses.
    if (device.protocolVersion < known.device.protocolVersion || device.localAddress != known.device.localAddress) {
        return std::nullopt;
    }
    return Compare(known, device);
}

std::vector<SiteEvent> SiteModel::OnSearchDone(const std::vector<DeviceView>& devices) {
    std::vector<SiteEvent> events;
    std::set<std::string> seen;
    for (const auto& device : devices) {
        seen.insert(device.mac);
        auto [it, isNew] = known_.try_emplace(device.mac, Known{device});
        if (isNew) {
            events.push_back({SiteEvent::Kind::Appeared, device, {}});
            continue;
        }
        it->second.misses = 0;
        if (auto event = Compare(it->second, device)) events.push_back(*event);
    }
    for (auto it = known_.begin(); it != known_.end();) {
        it->second.appearedThisSearch = false;
        // A listed recorder stops at the first test and is not counted. With a limit of 2, the
        // first search without it makes the count 1 and keeps it; the second makes it 2 and falls
        // through to Gone.
        if (seen.count(it->first) != 0 || ++it->second.misses < missesToGone_) {
            ++it;
            continue;
        }
        events.push_back({SiteEvent::Kind::Gone, it->second.device, {}});
        it = known_.erase(it);
    }
    return events;
}

}  // namespace vexor
