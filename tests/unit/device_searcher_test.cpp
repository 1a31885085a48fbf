#include "discovery/device_searcher.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "sim/fleet.h"
#include "sim/simulator.h"
#include "support/loopback_search.h"
#include "support/probe_responder.h"
#include "support/reply_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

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

    // Both probes in each round; the table below is what one round gives, though the
    // responder answered every round.
    const auto probes = responder.Probes();
    ASSERT_EQ(probes.size(), 2u * kSearchRounds);
    const auto v1 = BuildDiscoveryProbeV1();
    const auto v3 = BuildDiscoveryProbeV3(static_cast<std::uint32_t>(kSearchClock));
    for (std::size_t round = 0; round < kSearchRounds; ++round) {
        EXPECT_EQ(probes[2 * round], std::vector<std::uint8_t>(v1.begin(), v1.end())) << round;
        EXPECT_EQ(probes[2 * round + 1], std::vector<std::uint8_t>(v3.begin(), v3.end())) << round;
    }

    ASSERT_EQ(searcher.Records().size(), 4u);
    const struct {
        const char* ip;
        int version;
        int unique;
    } expected[] = {{"192.168.0.1", 1, 0}, {"192.168.0.2", 3, 1}, {"192.168.0.1", 3, 1}, {"192.168.0.3", 1, 1}};
    for (int i = 0; i < 4; ++i) {
        const DeviceRecord record = searcher.Records()[static_cast<std::size_t>(i)];
        EXPECT_EQ(Ipv4::FromBytes(record.info.data() + info::kIpAddress).ToString(), expected[i].ip) << i;
        EXPECT_EQ(record.protocolVersion, expected[i].version) << i;
        EXPECT_EQ(record.isUnique, expected[i].unique) << i;
    }
    EXPECT_EQ(searcher.Records()[1].clockDelta, 7);
    // A recorder that answers both probes stands by its version-3 reply, whichever came first.
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4e:7a:00:00:01"), 3);
    EXPECT_EQ(searcher.GetClockDeltaByMac("02:4e:7a:00:00:02"), 7);
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4E:7A:00:00:02"), 0);
    EXPECT_EQ(searcher.FindIndexByMac("02:4e:7a:00:00:09"), -1);
}

// A buffer too small for a fleet's burst: every reply is either read or counted as
// dropped by the time the search ends, the last ones too.
// A link that loses datagrams: each recorder below is heard only in some rounds. Every
// round's replies count and are counted; each recorder is one row and is published once
// (twice when a version-3 reply follows its version-1 one). With one round, those heard
// only later are missing.
TEST(DeviceSearcher, LaterRoundsFindRecordersWhoseFirstReplyWasLost) {
    static_assert(kSearchRounds >= 3);
    constexpr int kLast = kSearchRounds - 1;
    const struct {
        std::uint8_t device;
        std::vector<std::pair<int, int>> answers;  // (version, round); round -1: every round
        int standingVersion;                        // of its unique row; 0: not listed
        int rows;                                   // of the table
        std::vector<int> published;                 // the versions, in order
        int standingVersionOneRound;                // the same with one round only
    } cases[] = {
        {1, {{3, kLast}}, 3, 1, {3}, 0},
        {2, {{1, -1}}, 1, 1, {1}, 1},
        {3, {{1, 0}, {3, 2}}, 3, 2, {1, 3}, 1},
        {4, {{3, 0}, {1, 1}}, 3, 2, {3}, 3},
        {5, {{1, 1}, {3, kLast}}, 3, 2, {1, 3}, 0},
    };
    std::vector<Answer> answers;
    std::uint64_t v1 = 0;
    std::uint64_t v3 = 0;
    for (const auto& c : cases) {
        for (const auto& [version, round] : c.answers) {
            answers.push_back({test::MakeReply(version, Device(c.device)), 0ms, true, round});
            (version == 1 ? v1 : v3) += round < 0 ? kSearchRounds : 1;
        }
    }
    for (const int rounds : {kSearchRounds, 1}) {
        SCOPED_TRACE(rounds);
        // Its own responder each time: a responder numbers the rounds from its first probe.
        ProbeResponder responder(answers);
        SearchOptions options = LoopbackSearchOptions(responder.Port());
        options.rounds = rounds;
        std::mutex lock;
        std::map<std::string, std::vector<int>> published;
        options.onReply = [&](const LiveReply& live) {
            std::lock_guard guard(lock);
            published[FormatMac(live.record.info.data() + info::kMacAddress)].push_back(live.record.protocolVersion);
        };
        DeviceSearcher searcher(options);
        ASSERT_EQ(searcher.Start(), Searching);
        ASSERT_TRUE(WaitSearchDone(searcher));
        EXPECT_EQ(responder.Probes().size(), 2u * static_cast<std::size_t>(rounds));

        const auto records = searcher.Records();
        int unique = 0;
        for (const auto& record : records) unique += record.isUnique;
        int listed = 0;
        for (const auto& c : cases) {
            const std::string mac = FormatMac(Device(c.device).mac.data());
            SCOPED_TRACE(mac);
            const int expected = rounds == 1 ? c.standingVersionOneRound : c.standingVersion;
            EXPECT_EQ(searcher.GetProtocolVersionByMac(mac), expected);
            listed += expected != 0;
            if (rounds == kSearchRounds) {
                EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                        [&](const DeviceRecord& r) {
                                            return FormatMac(r.info.data() + info::kMacAddress) == mac;
                                        }),
                          c.rows);
                EXPECT_EQ(published[mac], c.published);
            } else {
                EXPECT_EQ(published.count(mac), expected != 0 ? 1u : 0u);
            }
        }
        EXPECT_EQ(unique, listed);
        if (rounds == kSearchRounds) {
            const auto report = searcher.InterfaceReports().at(0);
            EXPECT_EQ(report.probesSent, 2u * kSearchRounds);
            EXPECT_EQ(report.repliesV1, v1);
            EXPECT_EQ(report.repliesV3, v3);
        }
    }
}

// A caller that gives up on a search (a closed window) stops its rounds: nothing more goes
// out, what was heard stays, and the search still ends at its time.
TEST(DeviceSearcher, StoppedRoundsSendNothingMore) {
    ProbeResponder responder({{test::MakeReply(3, Device(1))}});
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    searcher.StopRounds();
    ASSERT_TRUE(WaitSearchDone(searcher));
    EXPECT_EQ(responder.Probes().size(), 2u);
    EXPECT_EQ(searcher.InterfaceReports().at(0).probesSent, 2u);
    EXPECT_EQ(searcher.GetProtocolVersionByMac("02:4e:7a:00:00:01"), 3);

    // The next search has all its rounds again.
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    EXPECT_EQ(responder.Probes().size(), 2u + 2u * kSearchRounds);
}

TEST(DeviceSearcher, RepliesLostToAFullBufferAreCountedExactly) {
    if (!test::SystemCountsDrops()) GTEST_SKIP() << test::kNoDropCount;
    sim::SimOptions simOptions;
    simOptions.log = false;
    sim::Simulator simulator(sim::GenerateFleet(500), simOptions);
    ASSERT_TRUE(simulator.Start());
    SearchOptions options = LoopbackSearchOptions(simulator.Port());
    options.receiveBufferBytes = 4096;
    DeviceSearcher searcher(options);
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    const auto reports = searcher.InterfaceReports();
    ASSERT_EQ(reports.size(), 1u);
    const InterfaceReport& report = reports[0];
    EXPECT_GT(report.overflows, 0u);
    EXPECT_EQ(report.repliesV1 + report.repliesV3 + report.ignored + report.overflows, simulator.Counters().replies);
}

TEST(DeviceSearcher, TwoInterfacesRecordTheDeviceOncePerInterface) {
    ProbeResponder responder({{test::MakeReply(1, Device(10))}});
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port(), 2));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_EQ(searcher.Endpoints().size(), 2u);
    for (const EndpointAddress& endpoint : searcher.Endpoints()) {
        EXPECT_EQ(endpoint.local, "127.0.0.1");
        EXPECT_NE(endpoint.port, 0);
    }
    ASSERT_TRUE(WaitSearchDone(searcher));
    ASSERT_EQ(searcher.Records().size(), 2u);
    EXPECT_EQ(searcher.Records()[0].interfaceIndex, 0);
    EXPECT_EQ(searcher.Records()[0].isUnique, 1);
    EXPECT_EQ(searcher.Records()[1].interfaceIndex, 1);
    EXPECT_EQ(searcher.Records()[1].isUnique, 0);
    EXPECT_EQ(searcher.FindInterfaceByIp("192.168.0.10"), 0);
    EXPECT_EQ(searcher.FindInterfaceByIp("192.168.000.010"), -1);
}

TEST(DeviceSearcher, LateRepliesAreIgnored) {
    ProbeResponder responder({
        {test::MakeReply(1, Device(1))},
        {test::MakeReply(1, Device(2)), test::kLoopbackSearch + 400ms},
    });
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    ASSERT_EQ(searcher.Records().size(), 1u);
    std::this_thread::sleep_for(700ms);  // the late reply has arrived by now
    EXPECT_EQ(searcher.Records().size(), 1u);

    // The table is read only once a search is Done: while the next one runs, its drain
    // may rewrite the table at any moment, so nothing is read in between.
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    // Only what arrived within this search counts: the late reply of the first
    // search never becomes a record.
    EXPECT_EQ(searcher.Records().size(), 1u);
}

TEST(DeviceSearcher, RestartBeforeTheTimerFiresDrainsOnlyOnce) {
    ProbeResponder responder({{test::MakeReply(1, Device(1))}, {test::MakeReply(3, Device(2))}});
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    std::this_thread::sleep_for(200ms);
    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    EXPECT_GE(std::chrono::steady_clock::now() - restarted, test::kLoopbackSearch - 100ms);
    EXPECT_EQ(searcher.Records().size(), 2u);
}

// The protocol's own search time, as recorders need it.
TEST(DeviceSearcher, NoInterfaceEndsDoneAndEmptyAfterTheTimeout) {
    SearchOptions options;
    options.interfaces = std::vector<std::string>{};
    DeviceSearcher searcher(options);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2900ms);
    EXPECT_EQ(searcher.Records().size(), 0u);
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
    EXPECT_TRUE(failing.Endpoints().empty());
    ASSERT_TRUE(WaitSearchDone(failing));
    EXPECT_EQ(failing.Records().size(), 0u);
}

// Replies keep pouring in while the timer drains: every stored record is whole and the
// worker never sees Done before the table is complete (run under the thread sanitizer).
TEST(DeviceSearcher, FloodAcrossTheDrainIsSafe) {
    std::vector<Answer> answers;
    for (int i = 0; i < 400; ++i) {
        auto f = Device(static_cast<std::uint8_t>(i % 250));
        f.mac[4] = static_cast<std::uint8_t>(i / 250);
        answers.push_back(
            {test::MakeReply(i % 2 ? 3 : 1, f), test::kLoopbackSearch - 100ms + std::chrono::milliseconds(i % 200)});
    }
    ProbeResponder responder(std::move(answers));
    DeviceSearcher searcher(LoopbackSearchOptions(responder.Port()));
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(WaitSearchDone(searcher));
    const auto records = searcher.Records();
    std::set<std::string> macs, standing;
    for (const auto& record : records) {
        EXPECT_EQ(ModelNameText(record.info, "UTF-8"), "VXR-1");
        const std::string mac = FormatMac(record.info.data() + info::kMacAddress);
        macs.insert(mac);
        if (record.isUnique) {
            EXPECT_TRUE(standing.insert(mac).second) << mac << " stands twice";
        }
    }
    EXPECT_EQ(standing, macs);
}

// What onDone saw, each time it was called; the calls come on the timer's thread.
class DoneCalls {
public:
    std::function<void()> Hook(const DeviceSearcher*& searcher) {
        return [this, &searcher] {
            std::lock_guard guard(lock_);
            seen_.emplace_back(searcher->State(), searcher->Records().size());
            changed_.notify_all();
        };
    }
    // The calls once there are `count` of them, or those there are after `limit`.
    std::vector<std::pair<SearchState, std::size_t>> WaitFor(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, limit, [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<SearchState, std::size_t>> seen_;
};

TEST(DeviceSearcher, SaysOnceForEachSearchThatEnds) {
    ProbeResponder responder({{test::MakeReply(3, Device(1))}, {test::MakeReply(1, Device(2))}});
    DoneCalls calls;
    const DeviceSearcher* self = nullptr;
    SearchOptions options = LoopbackSearchOptions(responder.Port());
    options.duration = 300ms;
    options.onDone = calls.Hook(self);
    DeviceSearcher searcher(options);
    self = &searcher;
    EXPECT_TRUE(searcher.Records().empty());

    for (std::size_t search = 1; search <= 2; ++search) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(searcher.Start(), Searching);
        ASSERT_TRUE(searcher.WaitDone(start + 5s));
        EXPECT_GE(std::chrono::steady_clock::now() - start, options.duration);
        const auto records = searcher.Records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(FormatMac(records[0].info.data() + info::kMacAddress), "02:4e:7a:00:00:01");
        // Called after the table is complete and the state says so.
        const auto seen = calls.WaitFor(search, 5s);
        ASSERT_EQ(seen.size(), search);
        EXPECT_EQ(seen.back(), std::make_pair(Done, std::size_t{2}));
    }

    // A search cut short by the next one ends once, as that next one.
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_EQ(searcher.Start(), Searching);
    ASSERT_TRUE(searcher.WaitDone(std::chrono::steady_clock::now() + 5s));
    EXPECT_EQ(calls.WaitFor(3, 5s).size(), 3u);
    EXPECT_EQ(calls.WaitFor(4, 500ms).size(), 3u);
}

TEST(DeviceSearcher, SearchThatDoesNotStartNeverSaysDone) {
    DoneCalls calls;
    const DeviceSearcher* self = nullptr;
    SearchOptions options = LoopbackSearchOptions(9);
    options.target = "no-such-address";
    options.duration = 100ms;
    options.onDone = calls.Hook(self);
    DeviceSearcher searcher(options);
    self = &searcher;
    ASSERT_EQ(searcher.Start(), Idle);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(searcher.WaitDone(start + 400ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_TRUE(calls.WaitFor(1, 300ms).empty());
    EXPECT_TRUE(searcher.Records().empty());
}

// A wait for a long search gives up at its deadline, or soon after its caller cancels it.
TEST(DeviceSearcher, WaitDoneEndsAtTheDeadlineOrOnCancel) {
    SearchOptions options = LoopbackSearchOptions(9);
    options.duration = 20s;
    DeviceSearcher searcher(options);
    ASSERT_EQ(searcher.Start(), Searching);

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(searcher.WaitDone(start + 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(searcher.WaitDone(start + 10s, [] { return true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(searcher.WaitDone(start + 10s, [&stop] { return stop.load(); }));
    const auto waited = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(searcher.State(), Searching);
}

}  // namespace
}  // namespace vexor
