#include "discovery/reply_table.h"

#include "discovery/accessors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor {
namespace {

struct Reply {
    std::uint8_t device;
    int version;
    int endpoint;
};

DeviceRecord Record(const Reply& reply) {
    DeviceRecord record;
    record.info[info::kMacAddress] = 0x02;
    record.info[info::kMacAddress + 5] = reply.device;
    record.protocolVersion = reply.version;
    record.interfaceIndex = reply.endpoint;
    return record;
}

char Letter(ReplyTable::Added added) {
    switch (added) {
        case ReplyTable::Added::Repeat:
            return 'r';
        case ReplyTable::Added::Extra:
            return 'x';
        case ReplyTable::Added::Stands:
            return 'S';
    }
    return '?';
}

// The one de-duplication rule, replies in the order they arrive through two endpoints: a
// repeat (a later round) adds no row; a recorder's first reply stands, and a later one stands
// in its place when it is of the newer version, or of the same version through an earlier card. What the table holds at the end: each row
// as "device.version.endpoint", with '*' on the one that stands.
TEST(ReplyTable, TheNewerVersionStandsAndRepeatsAddNothing) {
    const struct {
        const char* what;
        std::vector<Reply> replies;
        std::string added;
        std::vector<std::string> rows;
    } cases[] = {
        {"one reply", {{1, 3, 0}}, "S", {"1.3.0*"}},
        {"a repeat", {{1, 3, 0}, {1, 3, 0}, {1, 3, 0}}, "Srr", {"1.3.0*"}},
        {"version 3 after 1", {{1, 1, 0}, {1, 3, 0}, {1, 1, 0}}, "SSr", {"1.1.0", "1.3.0*"}},
        {"version 1 after 3", {{1, 3, 0}, {1, 1, 0}}, "Sx", {"1.3.0*", "1.1.0"}},
        {"two cards, the first card stands whichever came first", {{1, 3, 1}, {1, 3, 0}}, "SS", {"1.3.0*", "1.3.1"}},
        {"two cards in order", {{1, 3, 0}, {1, 3, 1}}, "Sx", {"1.3.0*", "1.3.1"}},
        {"two cards, version 3 through the second",
         {{1, 1, 0}, {1, 1, 1}, {1, 3, 1}, {2, 1, 1}},
         "SxSS",
         {"1.1.0", "1.1.1", "1.3.1*", "2.1.1*"}},
        {"an endpoint the search has not", {{1, 3, 2}}, "r", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyTable table;
        table.Reset(2);
        std::string added;
        for (const Reply& reply : c.replies) added += Letter(table.Add(Record(reply)));
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(table.size(), c.rows.size());
        std::vector<DeviceRecord> records;
        std::vector<std::optional<DeviceView>> views;
        table.Take(records, views);
        std::vector<std::string> rows;
        for (const DeviceRecord& record : records) {
            rows.push_back(std::to_string(record.info[info::kMacAddress + 5]) + '.' +
                           std::to_string(record.protocolVersion) + '.' + std::to_string(record.interfaceIndex) +
                           (record.isUnique ? "*" : ""));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(views.size(), records.size());
        EXPECT_EQ(table.size(), 0u);
    }
}

// The view made for a live publication is the one the finished table keeps beside its row.
TEST(ReplyTable, AKeptViewStaysWithItsRow) {
    ReplyTable table;
    table.Reset(1);
    ASSERT_EQ(table.Add(Record({1, 1, 0})), ReplyTable::Added::Stands);
    DeviceView first;
    first.name = "v1";
    table.KeepView(first);
    ASSERT_EQ(table.Add(Record({1, 3, 0})), ReplyTable::Added::Stands);
    DeviceView second;
    second.name = "v3";
    table.KeepView(second);
    ASSERT_EQ(table.Add(Record({2, 3, 0})), ReplyTable::Added::Stands);
    std::vector<DeviceRecord> records;
    std::vector<std::optional<DeviceView>> views;
    table.Take(records, views);
    ASSERT_EQ(views.size(), 3u);
    ASSERT_TRUE(views[0] && views[1]);
    EXPECT_EQ(views[0]->name, "v1");
    EXPECT_EQ(views[1]->name, "v3");
    EXPECT_FALSE(views[2].has_value());
}

}  // namespace
}  // namespace vexor
