#include "workflow/site_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor {
namespace {

DeviceView Recorder(const std::string& mac, const std::string& ip, int version = 3,
                    const std::string& localAddress = "10.61.0.1") {
    DeviceView view;
    view.name = "Front door";
    view.model = "VXR-8";
    view.mac = mac;
    view.ip = ip;
    view.protocolVersion = version;
    view.localAddress = localAddress;
    view.isRecorder = true;
    return view;
}

// "A+", "C", "G" per event: appeared, changed, gone, followed by the MAC's last two characters.
std::string Describe(const std::vector<SiteEvent>& events) {
    std::string text;
    for (const auto& event : events) {
        if (!text.empty()) text += ' ';
        text += SiteEventName(event.kind);
        text += ':' + event.device.mac.substr(event.device.mac.size() - 2);
    }
    return text;
}

TEST(SiteModel, FirstReplyAppearsAndItsOtherRepliesInThatSearchAreNoChange) {
    SiteModel site(3);
    auto first = site.OnReply(Recorder("02:00:00:00:00:01", "10.61.0.11", 1));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, SiteEvent::Kind::Appeared);
    // Its version-3 reply through a second card stands for it from now on, silently.
    EXPECT_FALSE(site.OnReply(Recorder("02:00:00:00:00:01", "10.61.0.11", 3, "192.168.7.1")).has_value());
    EXPECT_EQ(Describe(site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.11", 3, "192.168.7.1")})), "");
    ASSERT_NE(site.Find("02:00:00:00:00:01"), nullptr);
    EXPECT_EQ(site.Find("02:00:00:00:00:01")->localAddress, "192.168.7.1");
    EXPECT_EQ(site.Find("02:00:00:00:00:99"), nullptr);
}

TEST(SiteModel, ALaterDifferenceIsAChangeWithWhatItWasBefore) {
    SiteModel site(3);
    site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.11")});
    // During the next search: a reply through another card waits for the table ...
    EXPECT_FALSE(site.OnReply(Recorder("02:00:00:00:00:01", "10.61.0.12", 3, "192.168.7.1")).has_value());
    // ... one through the known card is a change at once.
    auto changed = site.OnReply(Recorder("02:00:00:00:00:01", "10.61.0.12"));
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->kind, SiteEvent::Kind::Changed);
    EXPECT_EQ(changed->before.ip, "10.61.0.11");
    EXPECT_EQ(changed->device.ip, "10.61.0.12");
    EXPECT_EQ(Describe(site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.12")})), "");
    // In a later search even the card it answers through is a change.
    EXPECT_EQ(Describe(site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.12", 3, "192.168.7.1")})),
              "changed:01");
}

TEST(SiteModel, GoneAfterTheGivenNumberOfMissedSearchesAndBackAsNew) {
    struct Case {
        int missesToGone;
        std::vector<std::string> afterEachEmptySearch;
    };
    for (const Case& c : {Case{1, {"gone:02"}}, Case{3, {"", "", "gone:02"}}, Case{0, {"gone:02"}}}) {
        SCOPED_TRACE(c.missesToGone);
        SiteModel site(c.missesToGone);
        site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.11"), Recorder("02:00:00:00:00:02", "10.61.0.12")});
        for (const auto& expected : c.afterEachEmptySearch) {
            EXPECT_EQ(Describe(site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.11")})), expected);
        }
        EXPECT_EQ(site.size(), 1u);
        EXPECT_EQ(Describe(site.OnSearchDone(
                      {Recorder("02:00:00:00:00:01", "10.61.0.11"), Recorder("02:00:00:00:00:02", "10.61.0.12")})),
                  "appeared:02");
    }
}

TEST(SiteModel, ASearchThatSeesItAgainResetsTheMisses) {
    SiteModel site(2);
    const auto a = Recorder("02:00:00:00:00:01", "10.61.0.11");
    site.OnSearchDone({a});
    EXPECT_EQ(Describe(site.OnSearchDone({})), "");
    EXPECT_EQ(Describe(site.OnSearchDone({a})), "");
    EXPECT_EQ(Describe(site.OnSearchDone({})), "");
    EXPECT_EQ(Describe(site.OnSearchDone({})), "gone:01");
}

// The rule every front end goes by: a search that misses a recorder once calls nothing gone, the
// second in a row does; one that sees it in between starts the count again; a change is said at
// once, whether the recorder was missed before or not. Each search is the recorders its table
// lists ("1", "1'" = recorder 1 with another address); "" an empty table.
TEST(SiteModel, GoneOnlyAfterTwoMissedSearchesInARowAndChangedAtOnce) {
    static_assert(kSearchesMissedToGone == 2);
    const auto device = [](const std::string& name) {
        return Recorder(std::string("02:00:00:00:00:0") + name[0], name.size() > 1 ? "10.61.0.99" : "10.61.0.1" + name.substr(0, 1));
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> searches;
        std::vector<std::string> events;  // per search
        std::vector<int> missesOf1;       // per search
    };
    const Case cases[] = {
        {"one miss is nothing", {{"1", "2"}, {"2"}, {"1", "2"}}, {"appeared:01 appeared:02", "", ""}, {0, 1, 0}},
        {"two in a row are gone", {{"1", "2"}, {"2"}, {"2"}, {"1", "2"}},
         {"appeared:01 appeared:02", "", "gone:01", "appeared:01"}, {0, 1, 0, 0}},
        {"seen between the misses", {{"1"}, {}, {"1"}, {}, {"1"}}, {"appeared:01", "", "", "", ""}, {0, 1, 0, 1, 0}},
        {"changed at once", {{"1"}, {"1'"}}, {"appeared:01", "changed:01"}, {0, 0}},
        {"changed after a miss", {{"1"}, {}, {"1'"}}, {"appeared:01", "", "changed:01"}, {0, 1, 0}},
        {"an empty search of all", {{"1", "2"}, {}, {}}, {"appeared:01 appeared:02", "", "gone:01 gone:02"}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteModel site;
        ASSERT_EQ(c.searches.size(), c.events.size());
        for (std::size_t i = 0; i < c.searches.size(); ++i) {
            std::vector<DeviceView> table;
            for (const auto& name : c.searches[i]) table.push_back(device(name));
            EXPECT_EQ(Describe(site.OnSearchDone(table)), c.events[i]) << i;
            EXPECT_EQ(site.Misses("02:00:00:00:00:01"), c.missesOf1[i]) << i;
        }
    }
}

// During a search, a recorder missed by the last one that answers is no longer missed; a reply
// with other settings is a change at once.
TEST(SiteModel, AReplyOfAMissedRecorderEndsItsMissAndAChangeIsSaidAtOnce) {
    SiteModel site;
    site.OnSearchDone({Recorder("02:00:00:00:00:01", "10.61.0.11")});
    site.OnSearchDone({});
    EXPECT_EQ(site.Misses("02:00:00:00:00:01"), 1);
    const auto changed = site.OnReply(Recorder("02:00:00:00:00:01", "10.61.0.12"));
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->kind, SiteEvent::Kind::Changed);
    EXPECT_EQ(site.Misses("02:00:00:00:00:01"), 0);
    // The search that answered is not a second miss, even if its table were to lose it.
    EXPECT_EQ(Describe(site.OnSearchDone({})), "");
}

}  // namespace
}  // namespace vexor
