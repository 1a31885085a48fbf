/*
 * Keeps the last reported row of each recorder by hardware address and compares new rows with it
 * to produce events. Replies go to OnReply while a search runs, and OnSearchDone must follow once
 * per search with the full table, because it alone counts misses and ends the settling period of
 * new recorders.
 */
#include "device_watch.h"

#include <set>

namespace vexor::cli {
namespace {

// The same recorder, told apart only by which of its replies stands for it.
bool SameButRepresentation(const DeviceRow& a, DeviceRow b) {
    b.localAddress = a.localAddress;
    b.protocolVersion = a.protocolVersion;
    return a == b;
}

}  // namespace

const char* WatchEventName(WatchEvent::Kind kind) {
    switch (kind) {
        case WatchEvent::Kind::Appeared:
            return "appeared";
        case WatchEvent::Kind::Changed:
            return "changed";
        case WatchEvent::Kind::Gone:
            return "gone";
    }
    return "";
}

std::optional<WatchEvent> DeviceWatch::Compare(Known& known, const DeviceRow& row) {
    if (known.row == row) return std::nullopt;
    // Still in its first search, a recorder may swap its representing reply: the new row is stored
    // silently. A different IP, for example, is still reported.
    if (known.appearedThisSearch && SameButRepresentation(known.row, row)) {
        known.row = row;
        return std::nullopt;
    }
    // The event copies the old row as `before`, so it must be built before known.row is
    // overwritten.
    WatchEvent event{WatchEvent::Kind::Changed, row, known.row};
    known.row = row;
    return event;
}

std::optional<WatchEvent> DeviceWatch::OnReply(const DeviceRow& row) {
    auto [it, isNew] = known_.try_emplace(row.mac, Known{row});
    if (isNew) return WatchEvent{WatchEvent::Kind::Appeared, row, {}};
    Known& known = it->second;
    if (row.protocolVersion < known.row.protocolVersion || row.localAddress != known.row.localAddress) {
        return std::nullopt;
    }
    return Compare(known, row);
}

std::vector<WatchEvent> DeviceWatch::OnSearchDone(const std::vector<DeviceRow>& rows) {
    std::vector<WatchEvent> events;
    std::set<std::string> seen;
    for (const auto& row : rows) {
        seen.insert(row.mac);
        auto [it, isNew] = known_.try_emplace(row.mac, Known{row});
        if (isNew) {
            events.push_back({WatchEvent::Kind::Appeared, row, {}});
            continue;
        }
        it->second.misses = 0;
        if (auto event = Compare(it->second, row)) events.push_back(*event);
    }
    for (auto it = known_.begin(); it != known_.end();) {
        it->second.appearedThisSearch = false;
        // The miss is counted only when the address was not seen, since || stops at the first true
        // operand. Misses 1 and 2 keep the entry; the third reports it gone.
        if (seen.count(it->first) != 0 || ++it->second.misses < kMissesToGone) {
            ++it;
            continue;
        }
        events.push_back({WatchEvent::Kind::Gone, it->second.row, {}});
        // Erasing forgets the recorder, so a later reply makes it appear anew.
        it = known_.erase(it);
    }
    return events;
}

}  // namespace vexor::cli
