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

}  // namespace
}  // namespace vexor
