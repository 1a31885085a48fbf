// Batch commissioning against the simulator on loopback: the checks of a plan against a real
// search, and runs whose every line is compared with what the recorders received.

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "sim/simulator.h"
#include "workflow/batch_run.h"
#include "workflow/change_journal.h"
#include "support/loopback_search.h"
#include "support/sim_device_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace vexor {
namespace {

using namespace std::chrono_literals;

// Tests name a recorder by one number, which is the last octet of its hardware address and, unless
// a test changes it, of its address 192.168.7.x. The model matters: CheckPlan holds back a model
// outside the VXR range unless told to take all.
const test::SimDeviceBuilder Recorder(0x07, 7, [](sim::SimDevice& d, std::uint8_t) { d.model = "VXR-808K"; });

// A plan line moving recorder `last` to 192.168.7.`to`.
std::string Moves(std::uint8_t last, int to) {
    return Recorder.Mac(last) + ",192.168.7." + std::to_string(to) + ",255.255.255.0,192.168.7.1\n";
}

// StartFleet comes first in each test, as it fills in the port and target that the search and the
// changes use. Then a test either calls Search and Checked, or lets BatchRun::Check do its own
// search, and passes the checked lines to Run. Tests adjust `options` before they build the
// BatchRun.
class Batch : public ::testing::Test {
protected:
    void StartFleet(std::vector<sim::SimDevice> fleet) {
        sim::SimOptions simOptions;
        // Runs on the simulator's thread while the test reads the same log, hence the lock.
        simOptions.logSink = [this](const std::string& line) {
            std::lock_guard guard(logLock);
            log.push_back(line);
        };
        simulator = std::make_unique<sim::Simulator>(std::move(fleet), simOptions);
        ASSERT_TRUE(simulator->Start());
        // The port is read after Start. Target and interface are both loopback, so the search and
        // the changes stay on this machine.
        options.change.client.port = simulator->Port();
        options.change.client.target = Ipv4::FromBytes({127, 0, 0, 1});
        options.change.search.port = simulator->Port();
        options.change.search.target = "127.0.0.1";
        options.change.search.interfaces = std::vector<std::string>{"127.0.0.1"};
        options.change.search.duration = test::kLoopbackSearch;
        // Short, so that a full run ends quickly. Tests that end a run in the settle raise it to
        // 120s after this call.
        options.change.settle = 200ms;
    }

    // The finished searcher stays in the fixture because Checked hands it to CheckPlan, which
    // matches the plan against what it found.
    void Search() {
        searcher = std::make_unique<DeviceSearcher>(options.change.search);
        ASSERT_EQ(searcher->Start(), Searching);
        ASSERT_TRUE(test::WaitSearchDone(*searcher));
    }

    std::vector<CheckedLine> Checked(const std::string& lines, const std::vector<ProbedAddress>& probed = {}) {
        const PlanRead plan = ReadPlan("mac,ip,netmask,gateway\n" + lines);
        EXPECT_EQ(plan.error, "");
        return CheckPlan(plan.lines, *searcher, probed, PlanContext{options.change.client.target, false, {}});
    }

    // Takes the lock itself, so it must not be called while the test holds it: std::mutex cannot
    // be locked twice by one thread.
    int Count(const std::string& part) {
        std::lock_guard guard(logLock);
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    std::string Settings(std::uint8_t last) {
        for (const auto& d : simulator->Devices()) {
            if (d.mac[5] == last) return Ipv4::FromBytes(d.ip.data()).ToString() + (d.dhcp == 1 ? " dhcp" : "");
        }
        return "missing";
    }

    // Runs the lines and, once they settle, ends the run with `end` (Cancel or Stop); `probes`
    // is what the simulator had seen by then. Nothing when the run did not end.
    std::vector<LineOutcome> EndInTheSettle(BatchRun& batch, const std::vector<CheckedLine>& lines,
                                            void (BatchRun::*end)(), int& probes) {
        std::promise<void> settling;
        bool told = false;
        BatchHooks hooks;
        hooks.phase = [&](BatchPhase phase, int) {
            // Settling may be reported more than once, and a second set_value on the same promise
            // would throw. The exchange lets only the first report through.
            if (phase == BatchPhase::Settling && !std::exchange(told, true)) settling.set_value();
        };
        auto run = std::async(std::launch::async, [&] { return batch.Run(lines, Credentials("admin", ""), hooks); });
        if (settling.get_future().wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the run never settled";
            // The future from std::async waits for its task when it is destroyed, so returning
            // without a cancel would block here until the run ended by itself.
            batch.Cancel();
            return {};
        }
        // Counted before the run is told to end, so any probe sent after that shows as a higher
        // count in the test.
        probes = Count(" probe v");
        (batch.*end)();
        if (run.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not end in the settle";
            batch.Cancel();
            return {};
        }
        return run.get();
    }

    BatchOptions options;
    // Before the simulator, which logs from its own thread until it is gone.
    std::mutex logLock;
    std::vector<std::string> log;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<DeviceSearcher> searcher;
};

TEST_F(Batch, EachProblemIsNamedOnItsLine) {
    std::vector<sim::SimDevice> fleet;
    for (std::uint8_t last = 10; last <= 29; ++last) fleet.push_back(Recorder(last, last % 2 == 0 ? 3 : 1));
    StartFleet(fleet);
    Search();
    // Line numbers: the header is 1, so recorder line k of this text is line k + 1.
    const std::string plan = Moves(10, 40)    // 2: leaves .10 for line 3
                             + Moves(14, 10)  // 3: takes .10, which its holder leaves
                             + Moves(15, 11)  // 4: .11 is held by .11, not in the plan
                             + Moves(17, 16)  // 5: .16 is held by 16, whose line 6 is not sent
                             + Moves(16, 12)  // 6: .12 is held by 12, whose line 7 is not sent
                             + Recorder.Mac(12) + ",192.168.7.12,255.255.255.0,10.0.0.1\n"  // 7: Invalid Gateway
                             + Moves(13, 13)                                       // 8: keeps its own address
                             + Moves(18, 30)                                       // 9: .30 also on line 10
                             + Moves(19, 30)                                       // 10
                             + Moves(20, 41)                                 // 11: the recorder is also on line 12
                             + Moves(20, 42)                                 // 12
                             + Recorder.Mac(0xee) + ",192.168.7.43,255.255.255.0,\n"  // 13: unknown MAC
                             + Moves(21, 50)                                 // 14: something answers on the link
                             + Moves(22, 51)                                 // 15: the probe could not tell
                             + Moves(23, 52)                                 // 16: free
                             + Recorder.Mac(24) + ",dhcp,,\n";                        // 17: no address to check
    const auto probe = [](std::uint8_t last) {
        return LinkProbe{Ipv4::FromBytes({192, 168, 7, last}), Ipv4::FromBytes({192, 168, 7, 1})};
    };
    // The link answers are made up here, so the outcome does not depend on the network of the
    // machine that runs the test. Each one counts for the line that wants its address.
    const std::vector<ProbedAddress> probed = {
        {probe(50), LinkAnswer::Answers, std::nullopt, std::nullopt},
        {probe(51), LinkAnswer::Unknown, std::nullopt, std::nullopt},
        {probe(52), LinkAnswer::Free, std::nullopt, std::nullopt},
        // A recorder answers there: what the probe says of it does not count.
        {probe(11), LinkAnswer::Answers, std::nullopt, std::nullopt},
    };
    const auto lines = Checked(plan, probed);
    const std::string notChecked = "not checked on the link: no interface of this machine is in its subnet";
    // Where the system cannot tell a free address at all, the note has to give that as the reason
    // and not the silence on the link, so the expected text follows the platform.
    const std::string unknown =
        LinkProbeTellsFree() ? "not checked on the link: nothing answered and nothing reported the address unreachable"
                             : "not checked on the link: this system does not report unreachable addresses";
    // Keyed by line number, with the problems first and the notes second. A duplicate address or
    // recorder is reported on both lines, each naming the other.
    const std::map<int, std::pair<std::vector<std::string>, std::vector<std::string>>> expected = {
        {2, {{}, {notChecked}}},
        {3, {{}, {}}},
        {4, {{"192.168.7.11 is held by " + Recorder.Mac(11) + ", which is not in the plan"}, {}}},
        {5, {{"192.168.7.16 is held by " + Recorder.Mac(16) + ", whose line 6 is not sent"}, {}}},
        {6, {{"192.168.7.12 is held by " + Recorder.Mac(12) + ", whose line 7 is not sent"}, {}}},
        {7, {{"Invalid Gateway! 10.0.0.1 is outside 192.168.7.0/24"}, {}}},
        {8, {{}, {}}},
        {9, {{"the address 192.168.7.30 is also on line 10"}, {notChecked}}},
        {10, {{"the address 192.168.7.30 is also on line 9"}, {notChecked}}},
        {11, {{"the recorder " + Recorder.Mac(20) + " is also on line 12"}, {notChecked}}},
        {12, {{"the recorder " + Recorder.Mac(20) + " is also on line 11"}, {notChecked}}},
        {13, {{"unknown MAC: no recorder with this hardware address answered the search"}, {notChecked}}},
        {14, {{"something on the link already answers at 192.168.7.50"}, {}}},
        {15, {{}, {unknown}}},
        {16, {{}, {}}},
        {17, {{}, {}}},
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (const auto& line : lines) {
        const auto& [problems, notes] = expected.at(line.plan.line);
        EXPECT_EQ(line.problems, problems) << "line " << line.plan.line;
        EXPECT_EQ(line.notes, notes) << "line " << line.plan.line;
        const bool found = line.plan.line != 13;
        EXPECT_EQ(line.target.has_value(), found) << "line " << line.plan.line;
        EXPECT_EQ(line.Runnable(), problems.empty()) << "line " << line.plan.line;
    }
}

// Fleet, plan and expected rows go by position: entry k belongs to recorder 10 + k, so a recorder
// added to one must be added to all three at the same place. Recorder 17 has a password, which the
// empty one used for the run does not match.
TEST_F(Batch, EveryLineEndsWithOneResultThatMatchesWhatTheRecorderReceived) {
    StartFleet({Recorder(10, 1), Recorder(11, 3), Recorder(12, sim::kBothVersions), Recorder(13, 3),
                Recorder(14, 1, sim::Behaviour::Silent), Recorder(15, 3, sim::Behaviour::Refuse),
                Recorder(16, 1, sim::Behaviour::SilentOnSettings), Recorder(17, 3, sim::Behaviour::Normal, "Qx7"),
                Recorder(18, 1)});
    BatchRun batch(options);
    const PlanRead plan =
        ReadPlan("mac,ip,netmask,gateway\n" + Moves(10, 60) + Moves(11, 61) + Moves(12, 62) + Recorder.Mac(13) + ",dhcp,,\n" +
                 Moves(14, 64) + Moves(15, 65) + Moves(16, 66) + Moves(17, 67) + Moves(18, 300));
    const PlanCheck check = batch.Check(plan.lines);
    ASSERT_TRUE(check.searched);
    // The check has searched already, so its probes are taken off the total below and only those
    // of the run are counted.
    const int probesBefore = Count(" probe v");

    std::vector<std::pair<BatchPhase, int>> phases;
    // Counted per line index, because each line has to finish exactly once, including the one that
    // is skipped without sending anything.
    std::map<std::size_t, int> finished;
    BatchHooks hooks;
    hooks.phase = [&](BatchPhase phase, int seconds) { phases.emplace_back(phase, seconds); };
    hooks.line = [&](std::size_t index, LineStage stage, const LineOutcome* outcome) {
        if (stage == LineStage::Finished) {
            EXPECT_NE(outcome, nullptr);
            ++finished[index];
        }
    };
    const auto outcomes = batch.Run(check.lines, Credentials("admin", ""), hooks);

    // The number of settings requests tells apart failures that share a result. Both unanswered
    // recorders end as NotAnswered, but recorder 14 never got past the start and received none,
    // while recorder 16 received one and stayed silent, which its reason also says.
    const struct {
        LineResult result;
        const char* reason;
        const char* settings;  // as the simulator holds them afterwards
        int settingsSent;      // set-network requests in the simulator's log
    } expected[] = {
        {LineResult::Verified, "", "192.168.7.60", 1},
        {LineResult::Verified, "", "192.168.7.61", 1},
        {LineResult::Verified, "", "192.168.7.62", 1},
        {LineResult::Verified, "", "192.168.7.13 dhcp", 1},
        {LineResult::NotAnswered, "The recorder did not answer.", "192.168.7.14", 0},
        {LineResult::SettingsRefused, "Network Settings Failed", "192.168.7.15", 1},
        {LineResult::NotAnswered, "Time out! The recorder did not answer the new settings.", "192.168.7.16", 1},
        {LineResult::RefusedLogin, "The recorder refused the user name or password.", "192.168.7.17", 0},
        {LineResult::Skipped, "ip '192.168.7.300' is not a dotted IPv4 address", "192.168.7.18", 0},
    };
    ASSERT_EQ(outcomes.size(), std::size(expected));
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        const auto last = static_cast<std::uint8_t>(10 + k);
        // Compared by name, so that a failure prints the two results as words.
        EXPECT_STREQ(LineResultName(outcomes[k].result), LineResultName(expected[k].result)) << Recorder.Mac(last);
        EXPECT_EQ(outcomes[k].reason, expected[k].reason) << Recorder.Mac(last);
        EXPECT_EQ(Settings(last), expected[k].settings) << Recorder.Mac(last);
        EXPECT_EQ(Count(Recorder.Mac(last) + " set-network"), expected[k].settingsSent) << Recorder.Mac(last);
        EXPECT_EQ(finished[k], 1) << Recorder.Mac(last);
        // Only a verified line reports the recorder as seen again; a line that failed earlier must
        // leave this empty.
        EXPECT_EQ(outcomes[k].seen.has_value(), expected[k].result == LineResult::Verified) << Recorder.Mac(last);
    }
    // The skipped line sent nothing; the recorder that answers both probes was driven with v3.
    EXPECT_EQ(Count(Recorder.Mac(18) + " login"), 0);
    EXPECT_EQ(Count(Recorder.Mac(12) + " login v1"), 0);
    EXPECT_EQ(Count(Recorder.Mac(12) + " set-network v3"), 1);
    // One search verified every line: both probes of each of its rounds, after one settle.
    EXPECT_EQ(Count(" probe v") - probesBefore, 2 * kSearchRounds);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front().first, BatchPhase::Changing);
    EXPECT_EQ(phases.back().first, BatchPhase::Verifying);
    EXPECT_EQ(
        std::count_if(phases.begin(), phases.end(), [](const auto& p) { return p.first == BatchPhase::Verifying; }), 1);
}

// Eight recorders refuse the first login, yet three questions are enough, because an answer is
// tried on the other refused lines as well. The first answer fits recorders 10 to 15 and the
// second fits 16. The third question is declined, so recorder 17 ends as a refused login.
// Recorders 18 and 19 take the empty password and need no answer.
TEST_F(Batch, OneQuestionPerLoginThatRecordersRefuseAndAtMostInFlightAtOnce) {
    std::vector<sim::SimDevice> fleet;
    for (std::uint8_t last = 10; last < 16; ++last) fleet.push_back(Recorder(last, last % 2 ? 1 : 3, {}, "p1"));
    fleet.push_back(Recorder(16, 3, {}, "p2"));
    fleet.push_back(Recorder(17, 1, {}, "p3"));
    fleet.push_back(Recorder(18, 1));
    fleet.push_back(Recorder(19, 3));
    StartFleet(fleet);
    Search();
    std::string plan;
    // The new addresses run from .60 to .69, outside the .10 to .19 that the fleet holds. No line
    // has to wait for another, so only the limit keeps them apart.
    for (std::uint8_t last = 10; last < 20; ++last) plan += Moves(last, 50 + last);
    const auto lines = Checked(plan);

    options.inFlight = 3;
    BatchRun batch(options);
    std::atomic<int> asking{0};
    std::vector<int> attempts;
    std::set<std::size_t> active;
    std::size_t mostActive = 0;
    BatchHooks hooks;
    hooks.askCredentials = [&](int attempt, std::size_t index) -> std::optional<Credentials> {
        // The counter is 1 only if no other question is open. The pause below keeps each question
        // open long enough for an overlapping one to be noticed.
        EXPECT_EQ(++asking, 1) << "two questions at once";
        EXPECT_LT(index, lines.size());
        attempts.push_back(attempt);
        std::this_thread::sleep_for(50ms);
        --asking;
        if (attempt == 1) return Credentials("admin", "p1");
        if (attempt == 2) return Credentials("admin", "p2");
        return std::nullopt;
    };
    hooks.line = [&](std::size_t index, LineStage stage, const LineOutcome*) {
        // A line counts as in flight from its login until it is accepted or finished. Both ends
        // erase it, since a line that fails finishes without being accepted, and erasing an index
        // that is no longer there does nothing. The set has no lock, so this relies on the line
        // hook not being called twice at once.
        if (stage == LineStage::Login) active.insert(index);
        if (stage == LineStage::Accepted || stage == LineStage::Finished) active.erase(index);
        mostActive = std::max(mostActive, active.size());
    };
    const auto outcomes = batch.Run(lines, Credentials("admin", ""), hooks);

    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(outcomes.size(), 10u);
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        // Index 7 is recorder 17, whose password was never given.
        const auto expected = k == 7 ? LineResult::RefusedLogin : LineResult::Verified;
        EXPECT_STREQ(LineResultName(outcomes[k].result), LineResultName(expected)) << Recorder.Mac(std::uint8_t(10 + k));
    }
    EXPECT_LE(mostActive, 3u);
    // The lower bound shows that lines really overlap; a run that sent them one by one would pass
    // the upper bound alone.
    EXPECT_GE(mostActive, 2u);
    std::lock_guard guard(logLock);
    // The passwords given as answers must not turn up in the simulator's log. The third one was
    // never given, so there is nothing to look for.
    for (const auto& line : log) {
        EXPECT_EQ(line.find("p1"), std::string::npos) << line;
        EXPECT_EQ(line.find("p2"), std::string::npos) << line;
    }
}

TEST_F(Batch, CancelEndsTheRunSoonAndSaysWhatWasLeft) {
    StartFleet({Recorder(10, 1), Recorder(11, 3)});
    Search();
    const auto lines = Checked(Moves(10, 60) + Moves(11, 61));
    // Far longer than the 20s that EndInTheSettle allows, so a run that ends in time was ended by
    // the cancel and not by the settle running out.
    options.change.settle = 120s;
    BatchRun batch(options);
    int probes = 0;
    const auto outcomes = EndInTheSettle(batch, lines, &BatchRun::Cancel, probes);
    ASSERT_EQ(outcomes.size(), lines.size());
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.result, LineResult::Interrupted);
        EXPECT_EQ(outcome.reason, "Interrupted: the recorder accepted the new settings, which were not verified.");
    }
    // The count is the same as before the cancel, so no verifying search was started.
    EXPECT_EQ(Count(" probe v"), probes);

    // Once cancelled, nothing more is sent or searched.
    const int requests = Count(" login v");
    // The cancel outlasts the run it ended: a second run on the same object reports each line as
    // not sent, and a later check comes back without having searched.
    const auto again = batch.Run(lines, Credentials("admin", ""), {});
    for (const auto& outcome : again) EXPECT_EQ(outcome.result, LineResult::NotSent);
    EXPECT_EQ(Count(" login v"), requests);
    EXPECT_FALSE(batch.Check(ReadPlan("mac,ip,netmask,gateway\n" + Moves(10, 70)).lines).searched);
}

// Recorders that hand their addresses round can never be sent one after the other.
TEST_F(Batch, CirclesOfAddressesAreAPlanProblem) {
    std::vector<sim::SimDevice> fleet;
    for (std::uint8_t last = 10; last <= 15; ++last) fleet.push_back(Recorder(last, 3));
    StartFleet(fleet);
    Search();
    const auto lines = Checked(Moves(10, 11) + Moves(11, 10)                    // 2, 3: a swap
                               + Moves(12, 13) + Moves(13, 14) + Moves(14, 12)  // 4-6: a circle of three
                               + Moves(15, 60));                                // 7: free
    const std::string swap = "lines 2 and 3 swap addresses: move one through a free address";
    const std::string circle = "lines 4, 5 and 6 hand their addresses round in a circle: move one through a free address";
    // Entry k is plan line k + 2. Recorder 10 wants .11 while recorder 11 wants .10, so each would
    // have to wait for the other; the three in the circle are caught the same way. All members
    // carry the same text, which names every line involved.
    const std::vector<std::vector<std::string>> expected = {{swap}, {swap}, {circle}, {circle}, {circle}, {}};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].problems, expected[k]) << lines[k].plan.line;
        EXPECT_TRUE(lines[k].after.empty()) << lines[k].plan.line;
    }
}

// A line that takes another line's address is sent after that line was accepted, and not at
// all when that line fails.
TEST_F(Batch, ALineWaitsForTheLineThatFreesItsAddress) {
    StartFleet({Recorder(10, 1), Recorder(11, 3), Recorder(12, 3, sim::Behaviour::Refuse), Recorder(13, 1)});
    Search();
    // Listed in the order that would send the dependent line first.
    const auto lines = Checked(Moves(11, 10) + Moves(10, 60) + Moves(13, 12) + Moves(12, 62));
    // `after` holds indexes into `lines`, not line numbers of the plan. Entry 0 wants .10, whose
    // holder is moved by entry 1; entry 2 wants .12, whose holder is moved by entry 3.
    ASSERT_EQ(lines[0].after, std::vector<std::size_t>{1});
    ASSERT_EQ(lines[2].after, std::vector<std::size_t>{3});
    // Waiting for another line is not a problem in itself, so all four can be run.
    for (const auto& line : lines) EXPECT_TRUE(line.Runnable()) << line.plan.line;
    BatchRun batch(options);
    const auto outcomes = batch.Run(lines, Credentials("admin", ""), {});
    EXPECT_STREQ(LineResultName(outcomes[0].result), "verified") << outcomes[0].reason;
    EXPECT_STREQ(LineResultName(outcomes[1].result), "verified") << outcomes[1].reason;
    EXPECT_STREQ(LineResultName(outcomes[2].result), "not-sent");
    // Recorder 12 refuses its settings and keeps .12. Sending recorder 13 there would put two
    // devices on one address, so its line is dropped without even a login.
    EXPECT_EQ(outcomes[2].reason, "192.168.7.12 is still held by " + Recorder.Mac(12) + ", whose change failed");
    EXPECT_STREQ(LineResultName(outcomes[3].result), "settings-refused");
    EXPECT_EQ(Count(Recorder.Mac(13) + " login"), 0);
    std::lock_guard guard(logLock);
    // Finds the first settings request a recorder received. Log order is the order of arrival, so
    // positions tell who was sent first. The iterators hold only while the lock above is held,
    // because a push_back could move the log.
    const auto sent = [&](std::uint8_t last) {
        return std::find_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(Recorder.Mac(last) + " set-network") != std::string::npos;
        });
    };
    // Only this one needs a guard. If the request to recorder 10 were missing, its position would
    // be the end of the log and the comparison below would fail by itself.
    ASSERT_NE(sent(11), log.end());
    EXPECT_LT(sent(10) - log.begin(), sent(11) - log.begin()) << "line 2 went out before its address was freed";
}

TEST_F(Batch, ALineSeenNotAloneAtItsAddressEndsInConflict) {
    auto latecomer = Recorder(30, 1, sim::Behaviour::Latecomer);
    // Sits at the very address that recorder 10 is about to take. The line is still sent, so the
    // clash comes out only when the run verifies.
    latecomer.ip = {192, 168, 7, 80};
    StartFleet({Recorder(10, 3), Recorder(11, 1), latecomer});
    BatchRun batch(options);
    const PlanCheck check = batch.Check(ReadPlan("mac,ip,netmask,gateway\n" + Moves(10, 80) + Moves(11, 81)).lines);
    ASSERT_TRUE(check.searched);
    const auto outcomes = batch.Run(check.lines, Credentials("admin", ""), {});
    EXPECT_STREQ(LineResultName(outcomes[0].result), "conflict");
    // The holders are the other devices only. The reason counts this recorder too, which is why it
    // speaks of 2 devices with one holder listed.
    EXPECT_EQ(outcomes[0].holders, std::vector<std::string>{Recorder.Mac(30)});
    EXPECT_EQ(outcomes[0].reason, "2 devices answer at 192.168.7.80: this recorder and " + Recorder.Mac(30) + ".");
    EXPECT_STREQ(LineResultName(outcomes[1].result), "verified");
}

TEST_F(Batch, OnlyListedRecordersUnlessAll) {
    auto camera = Recorder(20, 1);
    camera.model = "IPC-200";
    StartFleet({Recorder(10, 1), camera});
    Search();
    const auto listed = Checked(Moves(20, 70));
    ASSERT_EQ(listed.front().problems.size(), 1u);
    // The recorder was found and its settings are good, so the model is the only thing that holds
    // this line back.
    EXPECT_EQ(listed.front().problems.front(), "not a listed recorder: its model 'IPC-200' is not of the VXR range");
    const PlanRead plan = ReadPlan("mac,ip,netmask,gateway\n" + Moves(20, 70));
    // The same plan and the same search, with the switch that takes every model set in the
    // context; nothing else changes between the two checks.
    const auto all = CheckPlan(plan.lines, *searcher, {}, PlanContext{options.change.client.target, true, {}});
    EXPECT_TRUE(all.front().Runnable());
    // An address of this machine is never given to a recorder.
    NetInterface own;
    own.name = "eth9";
    own.address = "192.168.7.70";
    own.netmask = "255.255.255.0";
    // Every model is taken here as well, so the address of the machine is the one problem left to
    // expect.
    const auto machine = CheckPlan(plan.lines, *searcher, {}, PlanContext{options.change.client.target, true, {own}});
    EXPECT_EQ(machine.front().problems, std::vector<std::string>{"192.168.7.70 is an address of this machine (eth9)"});
}

// Stopped in the settle: the lines that took their settings are interrupted, in the report and
// in the journal, and nothing more is searched.
TEST_F(Batch, StopInTheSettleReportsEveryAcceptedLineInterrupted) {
    StartFleet({Recorder(10, 1), Recorder(11, 3), Recorder(12, 3)});
    Search();
    // The third line cannot be read as an address. It is reported as skipped and must leave no
    // trace in the journal.
    const auto lines = Checked(Moves(10, 60) + Moves(11, 61) + Moves(12, 300));
    // The random suffix keeps runs at the same time from sharing a folder. create_directory
    // returns false for a folder that already exists, so a clash stops the test instead of mixing
    // two journals.
    const auto folder =
        std::filesystem::temp_directory_path() / ("vexor-batch-journal-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder.generic_string() + "/journal.jsonl";
    // Declared before the journal, so that it goes after it: Windows removes no open file.
    struct RemovedAtEnd {
        std::filesystem::path folder;
        ~RemovedAtEnd() {
            // With an error code a failed removal is not thrown, which matters in a destructor: an
            // exception leaving it would end the whole test program.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removed{folder};
    Journal journal;
    ASSERT_TRUE(journal.Open(path));
    // Handed over as a pointer, so the journal must live as long as the run uses it; it is
    // declared before `batch` and goes after it.
    options.journal = &journal;
    options.change.settle = 120s;
    BatchRun batch(options);
    int probes = 0;
    const auto outcomes = EndInTheSettle(batch, lines, &BatchRun::Stop, probes);
    ASSERT_EQ(outcomes.size(), lines.size());
    EXPECT_STREQ(LineResultName(outcomes[0].result), "interrupted");
    EXPECT_STREQ(LineResultName(outcomes[1].result), "interrupted");
    EXPECT_STREQ(LineResultName(outcomes[2].result), "skipped");
    EXPECT_EQ(Count(" probe v"), probes);

    // Read back while `journal` still has the file open, so the entries have to reach the file
    // without waiting for it to be closed.
    const JournalRead read = ReadJournal(path);
    std::map<std::string, std::vector<std::string>> events;
    // Entries of different recorders may be mixed in the file, as their lines run side by side.
    // Only the order within one recorder is fixed, so they are grouped by hardware address before
    // they are compared.
    for (const auto& entry : read.entries) {
        EXPECT_EQ(entry.run, batch.RunId());
        events[entry.mac].push_back(JournalEventName(entry.event));
    }
    // The accepted entry stays and the interruption follows it, so the journal shows that the
    // recorder had taken its settings before the run was stopped.
    const std::vector<std::string> each = {"planned", "sent", "accepted", "interrupted"};
    EXPECT_EQ(events[Recorder.Mac(10)], each);
    EXPECT_EQ(events[Recorder.Mac(11)], each);
    // Uses count and not the index operator, which would add an empty entry for the recorder it
    // looks up.
    EXPECT_EQ(events.count(Recorder.Mac(12)), 0u);
}

}  // namespace
}  // namespace vexor
