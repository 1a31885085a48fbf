#pragma once

#include "device_output.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexor::cli {

struct WatchEvent {
    enum class Kind { Appeared, Changed, Gone };
    Kind kind;
    DeviceRow device;  // as now; for Gone, as last seen
    DeviceRow before;  // Changed only: as last reported
};

const char* WatchEventName(WatchEvent::Kind kind);

// What a watch has reported of each recorder, turned into events by replies as they
// arrive and by the complete table at the end of each search.
//
// A recorder heard through two interfaces, or answering both versions, is listed by
// one of its replies: the one through the first interface and of version 3, whichever
// came first. Its first reply makes it appear at once; which reply then stands for it
// is settled by the end of that search without an event, since the recorder itself did
// not change. In later searches every difference is a change. A reply during a search
// reports one at once when it came through the known interface and is of the known
// version or a later one; the others wait for the table (comparing them would report
// the recorder changed and back in every search).
class DeviceWatch {
public:
    static constexpr int kMissesToGone = 3;

    std::optional<WatchEvent> OnReply(const DeviceRow& row);
    std::vector<WatchEvent> OnSearchDone(const std::vector<DeviceRow>& rows);

private:
    struct Known {
        DeviceRow row;
        int misses = 0;
        bool appearedThisSearch = true;
    };
    std::optional<WatchEvent> Compare(Known& known, const DeviceRow& row);

    std::map<std::string, Known> known_;  // by hardware address
};

}  // namespace vexor::cli
