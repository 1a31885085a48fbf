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

// A recorder is called gone only after this many finished searches in a row without it: one
// search can miss a recorder that did not move (its probe or reply lost on a busy link, a
// recorder busy booting), and an installer who reads "gone" takes its address for free.
// `watch`, the window's list and its automatic refresh all go by it.
inline constexpr int kSearchesMissedToGone = 2;

// The recorders of a site as a series of searches has seen them, by hardware address, and what
// changed: replies as they arrive and the complete table at the end of each search become
// appeared / changed / gone events. `watch` prints them, the window's list follows them.
//
// Which reply stands for a recorder heard through two interfaces, or answering both versions, is
// the search's decision (StandsBefore); the model takes the views it is given. A recorder's first
// reply makes it appear at once; a search may publish a better reply of it later, which is taken
// without an event, since the recorder itself did not change. In later searches every difference
// is a change, reported at once when the reply came through the known interface and is of the
// known version or a later one; the others wait for the table (comparing them would report the
// recorder changed and back in every search, whenever another card's reply came first).
//
// A recorder is gone after `missesToGone` finished searches in a row without it; until then it
// is kept as last seen, and Misses() says how many searches in a row missed it.
class SiteModel {
public:
    SiteModel() : SiteModel(kSearchesMissedToGone) {}
    explicit SiteModel(int missesToGone) : missesToGone_(missesToGone < 1 ? 1 : missesToGone) {}

    std::optional<SiteEvent> OnReply(const DeviceView& device);
    std::vector<SiteEvent> OnSearchDone(const std::vector<DeviceView>& devices);
    void Clear() { known_.clear(); }

    // The recorder known by that hardware address, as last seen; nullptr when none is.
    const DeviceView* Find(const std::string& mac) const;
    // How many finished searches in a row missed the recorder known by that hardware address
    // (0 when the last one saw it or none is known).
    int Misses(const std::string& mac) const;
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
