#pragma once

#include "discovery/device_view.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

struct SiteEvent {
    enum class Kind { Appeared, Changed, Gone };
    Kind kind;
    DeviceView device;  // as now; for Gone, as last seen
    DeviceView before;  // Changed only: as last reported
};

const char* SiteEventName(SiteEvent::Kind kind);

// The recorders of a site as a series of searches has seen them, by hardware address, and what
// changed: replies as they arrive and the complete table at the end of each search become
// appeared / changed / gone events. `watch` prints them, the window's list follows them.
//
// A recorder heard through two interfaces, or answering both versions, stands for itself by one
// of its replies: the one through the first interface and of version 3, whichever came first.
// Its first reply makes it appear at once; which reply then stands for it is settled by the end
// of that search without an event, since the recorder itself did not change. In later searches
// every difference is a change. A reply during a search reports one at once when it came through
// the known interface and is of the known version or a later one; the others wait for the table
// (comparing them would report the recorder changed and back in every search).
//
// A recorder is gone after `missesToGone` finished searches without it: one for a list that
// shows what the last search saw, more where one lost broadcast should not count as a departure.
class SiteModel {
public:
    explicit SiteModel(int missesToGone) : missesToGone_(missesToGone < 1 ? 1 : missesToGone) {}

    std::optional<SiteEvent> OnReply(const DeviceView& device);
    std::vector<SiteEvent> OnSearchDone(const std::vector<DeviceView>& devices);
    void Clear() { known_.clear(); }

    // The recorder known by that hardware address, as last seen; nullptr when none is.
    const DeviceView* Find(const std::string& mac) const;
    std::size_t size() const { return known_.size(); }

private:
    struct Known {
        DeviceView device;
        int misses = 0;
        bool appearedThisSearch = true;
    };
    std::optional<SiteEvent> Compare(Known& known, const DeviceView& device);

    int missesToGone_;
    std::map<std::string, Known> known_;
};

}  // namespace vexor
