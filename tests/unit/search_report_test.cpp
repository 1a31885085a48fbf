// What a search tells about each interface, and the replies it publishes while it runs.

#include "discovery/device_searcher.h"

#include "discovery/accessors.h"
#include "discovery/interface_report.h"
#include "platform/ipv4.h"
#include "platform/net_interfaces.h"
#include "platform/udp_socket.h"
#include "support/loopback_search.h"
#include "support/probe_responder.h"
#include "support/reply_factory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;
using test::ProbeResponder;
using Answer = ProbeResponder::Answer;
using test::kSearchClock;
using test::LoopbackSearchOptions;
using test::WaitSearchDone;

test::ReplyFields Device(int n) {
    test::ReplyFields f;
    f.model = "VXR-1";
    f.mac = {0x02, 0x4e, 0x7a, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    f.ip = {192, 168, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    f.deviceTime = static_cast<std::uint32_t>(kSearchClock - 7);
    return f;
}

std::vector<std::uint8_t> Reply(int version, int n) {
    return test::MakeReply(version, Device(n));
}

TEST(InterfaceReport, SkipReasonFollowsTheFlags) {
    const struct {
        unsigned flags;
        SkipReason reason;
        const char* text;
    } cases[] = {
        {kInterfaceUp | kInterfaceBroadcast | kInterfaceRunning | kInterfaceMulticast | kInterfaceLowerUp, SkipReason::None, ""},
        // Carrier back, the link watch not yet run: searched.
        {kInterfaceUp | kInterfaceBroadcast | kInterfaceMulticast | kInterfaceLowerUp, SkipReason::None, ""},
        {kInterfaceUp | kInterfaceLoopback | kInterfaceRunning | kInterfaceLowerUp, SkipReason::Loopback, "loopback"},
        {kInterfaceLoopback, SkipReason::Loopback, "loopback"},
        {kInterfaceBroadcast | kInterfaceMulticast, SkipReason::Down, "down"},
        {kInterfaceUp | kInterfacePointToPoint | kInterfaceRunning | kInterfaceLowerUp, SkipReason::PointToPoint, "point-to-point"},
        {kInterfaceUp | kInterfacePointToPoint, SkipReason::PointToPoint, "point-to-point"},
        {kInterfaceUp | kInterfaceRunning | kInterfaceLowerUp, SkipReason::NoBroadcast, "no broadcast"},
        {kInterfaceUp | kInterfaceBroadcast | kInterfaceMulticast, SkipReason::NoCarrier, "no carrier"},
        {kInterfaceUp | kInterfaceBroadcast | kInterfaceMulticast | kInterfaceRunning, SkipReason::NoCarrier, "no carrier"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchSkipReason(c.flags), c.reason) << std::hex << c.flags;
        EXPECT_STREQ(SkipReasonText(SearchSkipReason(c.flags)), c.text) << std::hex << c.flags;
    }
}

TEST(InterfaceReport, DescribesGivenAddressesAndEveryInterfaceWithoutSending) {
    const auto given = DescribeInterfaces(std::vector<std::string>{"127.0.0.1", "203.0.113.9"});
    ASSERT_EQ(given.size(), 2u);
    // Named as the system names it ("lo" on Linux: see network_posix_test.cpp).
    const auto loopback = FindInterfaceOwning("127.0.0.1");
    ASSERT_TRUE(loopback.has_value());
    EXPECT_FALSE(loopback->name.empty());
    EXPECT_EQ(given[0].name, loopback->name);
    EXPECT_EQ(given[0].netmask, "255.0.0.0");
    EXPECT_TRUE(given[0].searched);
    EXPECT_EQ(given[0].listen, ListenMode::Device);
    EXPECT_EQ(given[0].error, "");
    EXPECT_EQ(given[1].name, "");
    EXPECT_TRUE(given[1].searched);
    EXPECT_EQ(given[1].failed, FailedStep::Bind);
    EXPECT_EQ(given[1].errorCode, EADDRNOTAVAIL);
    EXPECT_EQ(given[1].error, "bind: Cannot assign requested address");
    EXPECT_EQ(Assess(given[1]), InterfaceFinding::BindFailed);

    // Every address of the machine, loopback among them, and the searched ones are
    // exactly those a search numbers, in its order.
    const auto all = DescribeInterfaces(std::nullopt);
    std::vector<std::string> searched;
    bool loopbackSkipped = false;
    for (const auto& report : all) {
        if (report.searched) searched.push_back(report.address);
        if (report.address == "127.0.0.1") {
            loopbackSkipped = !report.searched && report.reason == SkipReason::Loopback && report.name == loopback->name;
        }
        EXPECT_EQ(report.probesSent, 0u) << report.address;
    }
    EXPECT_TRUE(loopbackSkipped);
    std::vector<std::string> listed;
    for (const auto& netInterface : ListIpv4Interfaces()) listed.push_back(netInterface.address);
    EXPECT_EQ(searched, listed);
}

TEST(DeviceSearcher, CountsProbesRepliesAndIgnoredDatagramsPerInterface) {
    ProbeResponder responder({
        {Reply(1, 1)},
        {Reply(3, 2)},
        {Reply(3, 1)},
        {std::vector<std::uint8_t>(333, 0)},
        {std::vector<std::uint8_t>(1025, 0)},  // longer than the buffer: truncated
    });
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    const auto reports = searcher.InterfaceReports();
    ASSERT_EQ(reports.size(), 1u);
    const auto& lo = reports[0];
    EXPECT_EQ(lo.name, "lo");
    EXPECT_EQ(lo.address, "127.0.0.1");
    EXPECT_EQ(lo.netmask, "255.0.0.0");
    EXPECT_TRUE(lo.searched);
    EXPECT_EQ(lo.listen, ListenMode::Device);
    EXPECT_EQ(lo.endpointIndex, 0);
    // The responder answers each round's probes alike: every round's datagrams count.
    EXPECT_EQ(lo.probesSent, 2u * kSearchRounds);
    EXPECT_EQ(lo.repliesV1, 1u * kSearchRounds);
    EXPECT_EQ(lo.repliesV3, 2u * kSearchRounds);
    EXPECT_EQ(lo.ignored, 2u * kSearchRounds);
    EXPECT_EQ(lo.overflows, 0u);
    EXPECT_EQ(lo.error, "");
    EXPECT_EQ(Assess(lo), InterfaceFinding::Answered);
    EXPECT_EQ(searcher.Records().size(), 3u);
}

TEST(DeviceSearcher, ReportsTheErrorOfAFailedBindOrSend) {
    SearchOptions unbindable = LoopbackSearchOptions(9);
    unbindable.interfaces = std::vector<std::string>{"127.0.0.1", "203.0.113.9"};
    DeviceSearcher failingBind(unbindable);
    EXPECT_EQ(failingBind.Start(), Searching);
    auto reports = failingBind.InterfaceReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Assess(reports[0]), InterfaceFinding::NotReached);
    EXPECT_EQ(reports[0].listen, ListenMode::Device);
    EXPECT_EQ(reports[1].failed, FailedStep::Bind);
    EXPECT_EQ(reports[1].errorCode, EADDRNOTAVAIL);
    EXPECT_EQ(reports[1].error, "bind: Cannot assign requested address");

    // The kernel refuses to send a UDP datagram to port 0.
    DeviceSearcher failingSend(LoopbackSearchOptions(0));
    EXPECT_EQ(failingSend.Start(), Idle);
    reports = failingSend.InterfaceReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].failed, FailedStep::Send);
    EXPECT_EQ(reports[0].errorCode, EINVAL);
    EXPECT_EQ(reports[0].error, "send: Invalid argument");
    EXPECT_EQ(reports[0].probesSent, 0u);
    EXPECT_EQ(Assess(reports[0]), InterfaceFinding::SendFailed);
}

// A receive buffer of the system's minimum overflows under a burst; the drops the
// kernel reports with the next datagram account for every reply not received.
TEST(DeviceSearcher, CountsReceiveBufferOverflows) {
    if (!test::SystemCountsDrops()) GTEST_SKIP() << test::kNoDropCount;
    constexpr int kBurst = 400;
    std::vector<Answer> answers;
    for (int n = 0; n < kBurst; ++n) answers.push_back({Reply(1, n)});
    answers.push_back({Reply(1, kBurst), 500ms});
    ProbeResponder responder(std::move(answers));
    SearchOptions options = LoopbackSearchOptions(responder.Port());
    options.duration = 1500ms;  // the last reply is well within it
    options.receiveBufferBytes = 1;
    // One burst, so that each reply received is one row of the table.
    options.rounds = 1;
    DeviceSearcher searcher(options);
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    const auto report = searcher.InterfaceReports().at(0);
    EXPECT_GT(report.overflows, 0u);
    EXPECT_EQ(report.repliesV1 + report.overflows, static_cast<std::uint64_t>(kBurst + 1));
    EXPECT_EQ(static_cast<std::uint64_t>(searcher.Records().size()), report.repliesV1);
}

struct Published {
    std::string mac;
    int version;
    int interfaceIndex;
    std::string localAddress;
    SearchState stateAtCall;
    std::string ip;
    std::int32_t clockDelta;
};

// Each recorder is published the moment its first reply arrives, once however many
// interfaces hear it, and once more when its version-3 reply follows a version-1 one;
// nothing after the search time. The table stays as it was.
TEST(DeviceSearcher, PublishesEachRecorderAsItsReplyArrives) {
    constexpr auto kSearchTime = 1500ms;  // the replies that count come within the first second
    ProbeResponder responder({
        {Reply(1, 1)},
        {Reply(3, 1), 300ms},  // version 3 after version 1: published again
        {Reply(3, 2)},
        {Reply(1, 2), 300ms},  // version 1 after version 3: not
        {Reply(1, 3), 1000ms},
        {std::vector<std::uint8_t>(333, 0)},
        {Reply(1, 4), kSearchTime + 400ms},  // after the search time
    });
    std::mutex lock;
    std::vector<Published> published;
    const DeviceSearcher* self = nullptr;
    SearchOptions options = LoopbackSearchOptions(responder.Port(), 2);
    options.duration = kSearchTime;
    options.onReply = [&](const LiveReply& live) {
        std::lock_guard guard(lock);
        published.push_back({FormatMac(live.record.info.data() + info::kMacAddress), live.record.protocolVersion,
                             live.record.interfaceIndex, live.view.localAddress, self->State(),
                             Ipv4::FromBytes(live.record.info.data() + info::kIpAddress).ToString(),
                             live.record.clockDelta});
        EXPECT_EQ(live.record.isUnique, 1);
    };
    DeviceSearcher searcher(options);
    self = &searcher;
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    std::this_thread::sleep_for(700ms);  // the late reply has arrived by now

    std::lock_guard guard(lock);
    // Both endpoints hear each reply, in either order: the second card's copy published first
    // is published again when the first card's copy follows, and only then.
    std::map<std::string, Published> last;
    std::vector<Published> firsts;
    for (const Published& p : published) {
        const auto before = last.find(p.mac);
        if (before != last.end() && before->second.version == p.version) {
            EXPECT_EQ(before->second.interfaceIndex, 1) << p.mac;
            EXPECT_EQ(p.interfaceIndex, 0) << p.mac;
        } else {
            firsts.push_back(p);
        }
        last[p.mac] = p;
    }
    for (const auto& [mac, p] : last) EXPECT_EQ(p.interfaceIndex, 0) << mac;
    const struct {
        const char* mac;
        int version;
        const char* ip;
    } expected[] = {
        {"02:4e:7a:00:00:01", 1, "192.168.0.1"},
        {"02:4e:7a:00:00:02", 3, "192.168.0.2"},
        {"02:4e:7a:00:00:01", 3, "192.168.0.1"},
        {"02:4e:7a:00:00:03", 1, "192.168.0.3"},
    };
    published = firsts;
    ASSERT_EQ(published.size(), std::size(expected));
    for (std::size_t i = 0; i < published.size(); ++i) {
        EXPECT_EQ(published[i].mac, expected[i].mac) << i;
        EXPECT_EQ(published[i].version, expected[i].version) << i;
        EXPECT_EQ(published[i].ip, expected[i].ip) << i;
        EXPECT_EQ(published[i].stateAtCall, Searching) << i;
        EXPECT_EQ(published[i].localAddress, "127.0.0.1") << i;
        EXPECT_TRUE(published[i].interfaceIndex == 0 || published[i].interfaceIndex == 1) << i;
        if (expected[i].version == 3) {
            EXPECT_EQ(published[i].clockDelta, 7) << i;
        }
    }

    // Both endpoints heard every reply of the search time; the table keeps them all.
    EXPECT_EQ(searcher.Records().size(), 10u);
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4e:7a:00:00:01"), 3);
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4e:7a:00:00:02"), 3);
    EXPECT_EQ(searcher.FindIndexByMac("02:4e:7a:00:00:04"), -1);
}

}  // namespace
}  // namespace vexor
