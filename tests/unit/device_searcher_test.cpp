#include "discovery/device_searcher.h"

#include "discovery/accessors.h"
#include "support/loopback_search.h"
#include "support/probe_responder.h"
#include "support/reply_factory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;
using test::ProbeResponder;
using Answer = ProbeResponder::Answer;
using test::kSearchClock;
using test::LoopbackSearchOptions;
using test::WaitSearchDone;

test::ReplyFields Device(std::uint8_t last, const char* model = "VXR-1") {
    test::ReplyFields f;
    f.model = model;
    f.name = std::string("dev") + std::to_string(last);
    f.mac = {0x02, 0x4e, 0x7a, 0, 0, last};
    f.ip = {192, 168, 0, last};
    f.deviceTime = static_cast<std::uint32_t>(kSearchClock - 7);
    return f;
}

TEST(DeviceSearcher, ProbesRepliesAndDuplicatesOnLoopback) {
    ProbeResponder responder({
        {test::MakeReply(1, Device(1))},
        {test::MakeReply(3, Device(2))},
        {test::MakeReply(3, Device(1))},  // the same device answering the other probe
        {std::vector<std::uint8_t>(333, 0)},
        {std::vector<std::uint8_t>(343, 0)},
        {std::vector<std::uint8_t>(1025, 0)},
        {test::MakeReply(1, Device(3, "CAM-100"))},
    });
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));

    const auto probes = responder.Probes();
    ASSERT_EQ(probes.size(), 2u);
    const auto v1 = BuildDiscoveryProbeV1();
    const auto v3 = BuildDiscoveryProbeV3(static_cast<std::uint32_t>(kSearchClock));
    EXPECT_EQ(probes[0], std::vector<std::uint8_t>(v1.begin(), v1.end()));
    EXPECT_EQ(probes[1], std::vector<std::uint8_t>(v3.begin(), v3.end()));

    ASSERT_EQ(searcher.deviceCount, 4);
    const struct {
        const char* ip;
        int version;
        int unique;
    } expected[] = {{"192.168.0.1", 1, 0}, {"192.168.0.2", 3, 1}, {"192.168.0.1", 3, 1}, {"192.168.0.3", 1, 1}};
    for (int i = 0; i < 4; ++i) {
        const auto& record = searcher.records[static_cast<std::size_t>(i)];
        EXPECT_EQ(GetIpText(i, searcher), expected[i].ip) << i;
        EXPECT_EQ(record.protocolVersion, expected[i].version) << i;
        EXPECT_EQ(record.isUnique, expected[i].unique) << i;
    }
    EXPECT_EQ(searcher.records[1].clockDelta, 7);
    // A recorder that answers both probes stands by its version-3 reply, whichever came first.
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4e:7a:00:00:01"), 3);
    EXPECT_EQ(searcher.GetClockDeltaByMac("02:4e:7a:00:00:02"), 7);
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4E:7A:00:00:02"), 0);
    EXPECT_EQ(searcher.FindIndexByMac("02:4e:7a:00:00:09"), -1);
}

TEST(DeviceSearcher, TwoInterfacesRecordTheDeviceOncePerInterface) {
    ProbeResponder responder({{test::MakeReply(1, Device(10))}});
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port(), 2));
    ASSERT_EQ(searcher.Start(), Searching);
    EXPECT_EQ(searcher.endpointCount, 2);
    ASSERT_TRUE(WaitSearchDone(searcher));
    ASSERT_EQ(searcher.deviceCount, 2);
    EXPECT_EQ(searcher.records[0].interfaceIndex, 0);
    EXPECT_EQ(searcher.records[0].isUnique, 1);
    EXPECT_EQ(searcher.records[1].interfaceIndex, 1);
    EXPECT_EQ(searcher.records[1].isUnique, 0);
    EXPECT_EQ(searcher.FindInterfaceByIp("192.168.0.10"), 0);
    EXPECT_EQ(searcher.FindInterfaceByIp("192.168.000.010"), -1);
}

TEST(DeviceSearcher, LateRepliesAreIgnored) {
    ProbeResponder responder({
        {test::MakeReply(1, Device(1))},
        {test::MakeReply(1, Device(2)), 3400ms},
    });
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    ASSERT_EQ(searcher.deviceCount, 1);
    std::this_thread::sleep_for(700ms);  // the late reply has arrived by now
    EXPECT_EQ(searcher.deviceCount, 1);

    // The table is read only once a search is Done: while the next one runs, its drain
    // may rewrite the table at any moment, so nothing is read in between.
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    // Only what arrived within this search counts: the late reply of the first
    // search never becomes a record.
    EXPECT_EQ(searcher.deviceCount, 1);
}

TEST(DeviceSearcher, RestartBeforeTheTimerFiresDrainsOnlyOnce) {
    ProbeResponder responder({{test::MakeReply(1, Device(1))}, {test::MakeReply(3, Device(2))}});
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    std::this_thread::sleep_for(200ms);
    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    EXPECT_GE(std::chrono::steady_clock::now() - restarted, 2900ms);
    EXPECT_EQ(searcher.deviceCount, 2);
}

TEST(DeviceSearcher, NoInterfaceEndsDoneAndEmptyAfterTheTimeout) {
    SearchOptions options;
    options.interfaces = std::vector<std::string>{};
    DeviceSearcher searcher(options);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);
    EXPECT_EQ(searcher.deviceCount, 0);
}

TEST(DeviceSearcher, FailedSendOrEndpointLeavesNoTimer) {
    SearchOptions badTarget = LoopbackSearchOptions(9);
    badTarget.target = "no-such-address";
    DeviceSearcher searcher(badTarget);
    EXPECT_EQ(searcher.Start(), Idle);

    SearchOptions badInterface = LoopbackSearchOptions(9);
    badInterface.interfaces = std::vector<std::string>{"127.0.0.1", "203.0.113.9"};
    DeviceSearcher failing(badInterface);
    EXPECT_EQ(failing.Start(), Searching);  // nothing sent, the timer still ends the search
    EXPECT_EQ(failing.endpointCount, 0);
    ASSERT_TRUE(WaitSearchDone(failing));
    EXPECT_EQ(failing.deviceCount, 0);
}

// Replies keep pouring in while the timer drains: every stored record is whole and the
// worker never sees Done before the table is complete (run under the thread sanitizer).
TEST(DeviceSearcher, FloodAcrossTheDrainIsSafe) {
    std::vector<Answer> answers;
    for (int i = 0; i < 400; ++i) {
        auto f = Device(static_cast<std::uint8_t>(i % 250));
        f.mac[4] = static_cast<std::uint8_t>(i / 250);
        answers.push_back({test::MakeReply(i % 2 ? 3 : 1, f), std::chrono::milliseconds(2900 + (i % 200))});
    }
    ProbeResponder responder(std::move(answers));
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    ASSERT_EQ(searcher.deviceCount, static_cast<int>(searcher.records.size()));
    for (int i = 0; i < searcher.deviceCount; ++i) EXPECT_EQ(GetModelName(i, searcher), "VXR-1");
}

}  // namespace
}  // namespace vexor
