#pragma once

#include "discovery/device_record.h"
#include "discovery/device_view.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vexor {

// Whether `candidate`, heard after `standing`, stands for its hardware address in its place: only
// a newer protocol version does (version 1 would send the credentials in clear); of two replies
// of one version, through two cards, the one through the first card stands, whichever came
// first, so that a recorder on two links is shown through the same card in every search (the
// card it is reached through when changed). The one rule by which a search, its
// live publication and everything that follows them pick a recorder's reply.
bool StandsBefore(const DeviceRecord& candidate, const DeviceRecord& standing);

// The table a search builds as its replies arrive: one row per recorder, endpoint and protocol
// version however many rounds it answered, the row that stands for each hardware address
// marked (`isUnique`). Not locked: the searcher holds its own lock around it.
class ReplyTable {
public:
    enum class Added {
        Repeat,  // a later round's copy of a row already there: nothing added
        Extra,   // a row of its own that does not stand for the recorder
        Stands,  // the recorder's first row, or one that stands for it from now on
    };

    // Empties the table for a search through `endpoints` endpoints.
    void Reset(std::size_t endpoints);
    // `record.interfaceIndex` is its endpoint, below the count given to Reset.
    Added Add(DeviceRecord record);
    // Keeps the view made of the row the last Add stood by, so that the finished table need not
    // make it again. Valid only right after an Add that returned Stands.
    void KeepView(DeviceView view);
    std::size_t size() const { return count_; }

    // The rows in the order of their endpoints, and by arrival through each; beside each row
    // its view where one was kept. Leaves the table empty.
    void Take(std::vector<DeviceRecord>& records, std::vector<std::optional<DeviceView>>& views);

private:
    struct Row {
        DeviceRecord record;
        std::optional<DeviceView> view;
    };
    struct Place {
        std::size_t endpoint = 0;
        std::size_t row = 0;
    };

    // Deques: a row stays where it is as others arrive, so a search of many replies neither
    // copies its rows into ever larger blocks nor has the system hand it each new block.
    std::vector<std::deque<Row>> rows_;
    // Hardware address -> the row that stands for it.
    std::unordered_map<std::uint64_t, Place> standing_;
    // Hardware address, version and endpoint of every row: a repeat adds none.
    std::unordered_set<std::uint64_t> stored_;
    Row* last_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace vexor
