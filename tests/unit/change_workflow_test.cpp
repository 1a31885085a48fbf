// The settings-change workflow that the window and the CLI share, against the simulator on
// loopback: one outcome per way a change can end, the recorder chosen by its MAC, and what
// goes back to it unchanged.

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "sim/simulator.h"
#include "workflow/change_journal.h"
#include "workflow/settings_change.h"
#include "support/loopback_search.h"
#include "support/sim_device_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;

const test::SimDeviceBuilder Recorder(0x02, 6, [](sim::SimDevice& d, std::uint8_t n) {
    // A change request sets none of these four fields. They hold distinctive values, so a write
    // that failed to carry them back would differ from what the recorder reported.
    d.extra1 = {10, 0, 0, n};
    d.extra2 = {8, 8, 4, 4};
    d.webPort = 8081;
    d.clockSkewSeconds = -45;
});

// Each test calls StartFleet first: it creates the simulator and runs the first search, and
// Request and Device dereference what it made. Tests then adjust `change` and build a
// SettingsChange from it. Results are checked from two sides, the returned outcome and the
// simulator's own devices and log.
class ChangeWorkflow : public ::testing::Test {
protected:
    // This has to return void, because gtest's ASSERT_ macros leave the function they stand in
    // with a plain return. Such a return ends this helper, not the test that called it.
    void StartFleet(std::vector<sim::SimDevice> fleet, std::string charset = "UTF-8",
                    const std::string& simAddress = "127.0.0.1") {
        sim::SimOptions options;
        options.bindAddress = simAddress;
        // The simulator calls this from its own thread while the test reads the log, so every push
        // takes the lock that Log() takes.
        options.logSink = [this](const std::string& line) {
            std::lock_guard guard(logLock);
            log.push_back(line);
        };
        simulator = std::make_unique<sim::Simulator>(std::move(fleet), options);
        ASSERT_TRUE(simulator->Start());
        // No port is set in the options, so the number is asked of the simulator once it has
        // started, then given to both the client and the search.
        change.client.port = simulator->Port();
        change.client.target = Ipv4::FromBytes({127, 0, 0, 1});
        change.client.charset = charset;
        change.search.port = simulator->Port();
        change.search.target = simAddress;
        change.search.interfaces = std::vector<std::string>{"127.0.0.1"};
        change.search.charset = charset;
        change.search.duration = test::kLoopbackSearch;
        // A short settle time keeps the wait before the verifying search small. StartFleet
        // overwrites the value, so a test that needs a longer one sets it after this call.
        change.settle = 300ms;
        // The searcher is built once every search option is in place, and the search has to finish
        // before Request or FindChangeTarget can find the recorders in it.
        searcher = std::make_unique<DeviceSearcher>(change.search);
        ASSERT_EQ(searcher->Start(), Searching);
        ASSERT_TRUE(test::WaitSearchDone(*searcher));
    }

    // Builds a request from the finished search: the target is looked up by MAC, and the holders
    // are the devices that the search saw. The netmask is fixed at /24 and the gateway derived
    // from the new address, so {192, 168, 6, 101} gives 192.168.6.1. Tests that need other values
    // change the returned request.
    ChangeRequest Request(const std::string& mac, std::array<std::uint8_t, 4> ip, std::string password = "") {
        auto lookup = FindChangeTarget(*searcher, mac, change.client.target);
        // A function that returns a value cannot use ASSERT_, so a failed lookup is recorded here
        // and the request goes on with a default target instead of dereferencing an empty
        // optional.
        EXPECT_TRUE(lookup.target.has_value()) << lookup.problem;
        ChangeRequest request;
        if (lookup.target) request.target = *lookup.target;
        request.settings.ip = Ipv4::FromBytes(ip);
        request.settings.netmask = Ipv4::FromBytes({255, 255, 255, 0});
        request.settings.gateway = Ipv4::FromBytes({ip[0], ip[1], ip[2], 1});
        request.credentials = Credentials("admin", std::move(password));
        request.holders = HoldersOf(*searcher);
        return request;
    }

    // Returns a copy made under the lock, so callers can loop over it while the simulator keeps
    // adding lines. Lines logged later need another call.
    std::vector<std::string> Log() {
        std::lock_guard guard(logLock);
        return log;
    }

    // Finds a device by its last MAC byte, which a change of address leaves alone, and returns it
    // as the simulator holds it at this moment. Call it again after a run to see the new settings.
    sim::SimDevice Device(std::uint8_t last) {
        for (const auto& d : simulator->Devices()) {
            if (d.mac[5] == last) return d;
        }
        // An unknown number fails the test but still returns a default device, so the comparisons
        // that follow may report failures of their own.
        ADD_FAILURE() << "no device " << int{last};
        return {};
    }

    // The log outlives the simulator, whose receive thread writes it until it stops.
    std::mutex logLock;
    std::vector<std::string> log;
    // The options shared by the runs of one test. StartFleet fills them in, and changes made
    // afterwards must come before the SettingsChange that is to use them is constructed.
    ChangeOptions change;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<DeviceSearcher> searcher;
};

// Runs six changes at once against one simulator, so an outcome that leaked from one run into
// another would show up as a wrong row.
TEST_F(ChangeWorkflow, EachWayAChangeEndsHasItsOwnOutcome) {
    StartFleet({Recorder(1, 1), Recorder(3, 3), Recorder(4, 1, sim::Behaviour::Silent),
                Recorder(5, 3, sim::Behaviour::Refuse), Recorder(6, 1, sim::Behaviour::SilentOnSettings),
                Recorder(7, 3, sim::Behaviour::YesNo)});
    // `changed` tells whether the recorder itself must have moved to 100 + last: recorder 1 goes
    // from .1 to .101, while recorder 4 has to stay at .4.
    const struct {
        std::uint8_t last;
        ChangeResult result;
        const char* message;
        bool changed;
    } cases[] = {
        {1, ChangeResult::Verified, "Recorder 1 now answers at 192.168.6.101", true},
        {3, ChangeResult::Verified, "Recorder 3 now answers at 192.168.6.103", true},
        {4, ChangeResult::NotAnswered, "The recorder did not answer.", false},
        {5, ChangeResult::SettingsRefused, "Network Settings Failed", false},
        {6, ChangeResult::SettingsTimedOut, "Time out!", false},
        {7, ChangeResult::RefusedLogin, "The recorder refused the user name or password.", false},
    };
    std::vector<std::thread> runs;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them. No lock is needed, since the results are read after the joins.
    std::vector<ChangeOutcome> outcomes(std::size(cases));
    std::atomic<int> prompts{0};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto last = cases[k].last;
        // The init-capture calls Request on the test's thread, so the worker threads never touch
        // the searcher. `k` is captured by value because the loop goes on changing it, and
        // `mutable` is needed to move the captured request into Run.
        runs.emplace_back([&, k, request = Request(Recorder.Mac(last), {192, 168, 6, std::uint8_t(100 + last)})]() mutable {
            SettingsChange run(change);
            ChangeHooks hooks;
            // A recorder that does not answer must never look like a wrong password.
            hooks.askCredentials = [&](int) -> std::optional<Credentials> {
                // Several runs may call their hook at the same time, hence the atomic counter.
                // Returning no credentials declines the prompt, which ends that run as
                // RefusedLogin.
                ++prompts;
                return std::nullopt;
            };
            outcomes[k] = run.Run(std::move(request), hooks);
        });
    }
    for (auto& t : runs) t.join();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        // Comparing names makes a failure readable, and the std::string on one side makes this a
        // comparison of text, not of pointers.
        EXPECT_EQ(ChangeResultName(outcomes[k].result), std::string(ChangeResultName(c.result))) << int{c.last};
        EXPECT_EQ(outcomes[k].message, c.message) << int{c.last};
        EXPECT_EQ(Device(c.last).ip[3] == 100 + c.last, c.changed) << int{c.last};
    }
    EXPECT_EQ(prompts.load(), 1);  // only the "yesno" refusal asked
}

// Three logins take place but only two prompts: "wrong" comes with the request, prompt 1 answers
// "still wrong" and prompt 2 answers "right". The attempt number therefore counts prompts,
// starting at 1.
TEST_F(ChangeWorkflow, PromptsAfterARefusalUntilTheRightPassword) {
    auto device = Recorder(8, 3);
    device.password = "right";
    StartFleet({device});
    std::vector<int> attempts;
    ChangeHooks hooks;
    hooks.askCredentials = [&](int attempt) -> std::optional<Credentials> {
        attempts.push_back(attempt);
        return Credentials("admin", attempt == 1 ? "still wrong" : "right");
    };
    SettingsChange run(change);
    const auto outcome = run.Run(Request(Recorder.Mac(8), {192, 168, 6, 108}, "wrong"), hooks);
    EXPECT_EQ(outcome.result, ChangeResult::Verified) << outcome.message;
    EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
}

// Two recorders at the factory address are two targets; the one chosen is the one changed,
// and a shared address is never used as a unicast destination.
TEST_F(ChangeWorkflow, RecordersSharingAnAddressAreChangedByMac) {
    auto a = Recorder(9, 1);
    auto b = Recorder(10, 3);
    a.ip = b.ip = {192, 168, 6, 250};
    StartFleet({a, b});
    auto request = Request(Recorder.Mac(10), {192, 168, 6, 110});
    // The destination is the fallback from change.client.target, not 192.168.6.250. With the
    // address unable to tell the two apart, the MAC has to select the recorder.
    EXPECT_EQ(request.target.destination.ToString(), "127.0.0.1");
    SettingsChange run(change);
    const auto outcome = run.Run(std::move(request), {});
    EXPECT_EQ(outcome.result, ChangeResult::Verified) << outcome.message;
    EXPECT_EQ(Device(10).ip, (Ipv4Bytes{192, 168, 6, 110}));
    // The twin must keep the shared address. Without this check, a request obeyed by both
    // recorders would still pass the line above.
    EXPECT_EQ(Device(9).ip, (Ipv4Bytes{192, 168, 6, 250}));
}

TEST_F(ChangeWorkflow, ARecorderAnsweringBothVersionsIsDrivenWithVersionThree) {
    StartFleet({Recorder(11, sim::kBothVersions)});
    auto request = Request(Recorder.Mac(11), {192, 168, 6, 111});
    // Checked before the run, since the version is settled when the target is looked up and the
    // run then follows the record.
    EXPECT_EQ(request.target.record.protocolVersion, 3);
    SettingsChange run(change);
    EXPECT_EQ(run.Run(std::move(request), {}).result, ChangeResult::Verified);
    int requests = 0;
    for (const auto& line : Log()) {
        // The log also holds lines from the searches, which say nothing about the version a change
        // is driven with, so only login and set-network lines are looked at.
        if (line.find("login") == std::string::npos && line.find("set-network") == std::string::npos) continue;
        ++requests;
        EXPECT_NE(line.find(" v3 "), std::string::npos) << line;
    }
    // One login and one set-network. The exact count also keeps the loop from passing because it
    // matched no line at all.
    EXPECT_EQ(requests, 2);
}

// A name in another character set than the one the tool reads with, and the other fields
// the change does not touch, go back exactly as the recorder reported them.
TEST_F(ChangeWorkflow, UntouchedFieldsGoBackByteForByte) {
    auto device = Recorder(12, 1);
    // The "e" after \xe9 is written as \x65 because a hex escape takes in every hex digit that
    // follows: "\xe9e" would be read as one escape too large for a char. The space after \xb0 ends
    // that escape by itself.
    device.name = "Entr\xe9\x65 \xb0 Nord";  // Latin-1, not UTF-8
    StartFleet({device});
    SettingsChange run(change);
    EXPECT_EQ(run.Run(Request(Recorder.Mac(12), {192, 168, 6, 112}), {}).result, ChangeResult::Verified);
    EXPECT_EQ(Device(12).name, device.name);
    int changes = 0;
    for (const auto& line : Log()) {
        if (line.find("set-network") == std::string::npos) continue;
        ++changes;
        // The simulator's set-network line has "differs" in it when a field came back other than
        // it was reported, so the word must be absent.
        EXPECT_EQ(line.find("differs"), std::string::npos) << line;
    }
    EXPECT_EQ(changes, 1);
}

TEST_F(ChangeWorkflow, AcceptedButNotSeenWhenTheRecorderComesBackOtherwise) {
    StartFleet({Recorder(13, 1)});
    ChangeHooks hooks;
    bool moved = false;
    // Progress is reported repeatedly while settling, so `moved` limits the move to one success.
    // The MAC bytes spelled out here are those of Recorder.Mac(13).
    hooks.progress = [&](ChangePhase phase, int) {
        // Someone else re-addresses the recorder while it settles.
        if (phase == ChangePhase::Settling && !moved) {
            moved = simulator->SetDeviceAddress({0x02, 0x4e, 0x7a, 0x00, 0x02, 13}, {192, 168, 6, 77});
        }
    };
    SettingsChange run(change);
    const auto outcome = run.Run(Request(Recorder.Mac(13), {192, 168, 6, 113}), hooks);
    EXPECT_TRUE(moved);
    EXPECT_EQ(outcome.result, ChangeResult::AcceptedNotSeen) << outcome.message;
    ASSERT_TRUE(outcome.seen.has_value());
    // The record keeps the recorder's answer as raw bytes, so the address is read at its offset in
    // them.
    EXPECT_EQ(Ipv4::FromBytes(outcome.seen->info.data() + info::kIpAddress).ToString(), "192.168.6.77");
}

// The search after the settle time, as a single change and a batch both run it: one search judges
// every change in the order given; one that is stopped first or cannot start judges none and
// sends no probe.
TEST_F(ChangeWorkflow, OneVerifyingSearchJudgesEveryChangeInOrder) {
    StartFleet({Recorder(1, 1), Recorder(2, 3), Recorder(3, 1)});
    // Takes the settings from the simulator as they stand, so a change that expects exactly these
    // has to be judged as seen. The variants below each alter a single field of such a copy.
    const auto current = [&](std::uint8_t last) {
        const sim::SimDevice d = Device(last);
        return NewSettings{d.dhcp == 1, Ipv4::FromBytes(d.ip), Ipv4::FromBytes(d.netmask), Ipv4::FromBytes(d.gateway)};
    };
    NewSettings elsewhere = current(2);
    // Recorder 2 really is at 192.168.6.2. Only the address differs, which is enough for
    // OtherSettings.
    elsewhere.ip = Ipv4::FromBytes({192, 168, 6, 50});
    NewSettings onDhcp = current(3);
    // Address, netmask and gateway still match here. The DHCP flag alone must make the verdict
    // OtherSettings.
    onDhcp.dhcp = true;
    const Ipv4 loopback = Ipv4::FromBytes({127, 0, 0, 1});
    // Recorder 9 is not in the fleet, so the third entry has to come out as NotSeen. It stands in
    // the middle, so a verdict dropped or moved out of place would shift the one after it.
    const std::vector<ChangeToVerify> changes{{Recorder.Mac(1), current(1), loopback},
                                              {Recorder.Mac(2), elsewhere, loopback},
                                              {Recorder.Mac(9), current(1), loopback},
                                              {Recorder.Mac(3), onDhcp, loopback}};
    // Counts log lines that begin with "sim: probe"; rfind with position 0 tests the start of the
    // line only.
    const auto probesHeard = [&] {
        const auto lines = Log();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("sim: probe", 0) == 0; });
    };
    // StartFleet has already run a search whose probes are in the log, so the count at the end is
    // taken relative to this one.
    const auto heardBefore = probesHeard();
    AddressProber prober;

    // The stop callback answers true from its first call, so the search ends before it probes and
    // there are no verdicts to read.
    const Verification stopped = VerifyingSearch(change.search, prober, changes, [] { return true; });
    EXPECT_EQ(stopped.end, SearchEnd::Stopped);
    EXPECT_TRUE(stopped.seen.empty());
    SearchOptions unsendable = change.search;
    // Only the copy gets a target that cannot be used as an address; change.search stays valid for
    // the search that follows.
    unsendable.target = "no-such-address";
    const Verification notStarted = VerifyingSearch(unsendable, prober, changes, [] { return false; });
    EXPECT_EQ(notStarted.end, SearchEnd::NotStarted);
    EXPECT_TRUE(notStarted.seen.empty());

    const Verification done = VerifyingSearch(change.search, prober, changes, [] { return false; });
    ASSERT_EQ(done.end, SearchEnd::Done);
    const ChangeSeen::Kind expected[] = {ChangeSeen::Alone, ChangeSeen::OtherSettings, ChangeSeen::NotSeen,
                                         ChangeSeen::OtherSettings};
    ASSERT_EQ(done.seen.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(done.seen[k].kind, expected[k]) << changes[k].mac;
        // A record is present for a recorder found with other settings too, so a caller can report
        // what it has now. Only NotSeen comes without one.
        EXPECT_EQ(done.seen[k].record.has_value(), expected[k] != ChangeSeen::NotSeen) << changes[k].mac;
        if (done.seen[k].record) {
            EXPECT_EQ(FormatMac(done.seen[k].record->info.data() + info::kMacAddress), changes[k].mac);
        }
    }
    // Both probes of each round of the one search that ran, and nothing from the two that did not.
    EXPECT_EQ(probesHeard(), heardBefore + 2 * kSearchRounds);
}

TEST_F(ChangeWorkflow, CancelEndsTheSettleWaitAtOnce) {
    StartFleet({Recorder(14, 3)});
    // Set after StartFleet, which would put it back to 300 ms. The long wait makes a cancel that
    // took effect only at its end fail the 5 s limit below.
    change.settle = 20s;
    SettingsChange run(change);
    std::vector<int> seconds;
    std::thread canceller;
    ChangeHooks hooks;
    hooks.progress = [&](ChangePhase phase, int left) {
        if (phase != ChangePhase::Settling) return;
        seconds.push_back(left);
        // Acts on the second report only, about one second into the wait. Starting the thread
        // again on a later report would assign to a std::thread that is still joinable, which
        // terminates the program.
        if (seconds.size() == 2) canceller = std::thread([&run] { run.Cancel(); });
    };
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = run.Run(Request(Recorder.Mac(14), {192, 168, 6, 114}), hooks);
    // Joined before the checks, because a failing ASSERT_ returns at once and destroying a
    // joinable thread terminates the program. The thread was never started if fewer than two
    // reports came.
    if (canceller.joinable()) canceller.join();
    // The recorder took the settings already: the change was interrupted, not called off.
    EXPECT_EQ(outcome.result, ChangeResult::Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_GE(seconds.size(), 2u);
    EXPECT_EQ(seconds[0], 20);
    EXPECT_EQ(seconds[1], 19);
}

// The limits depend on the protocol version: 49 characters are already too many for the user name
// or the password in version 1, while the version 3 row uses a 51-character password.
TEST_F(ChangeWorkflow, TooLongCredentialsAreNotSent) {
    StartFleet({Recorder(15, 1), Recorder(16, 3)});
    const struct {
        std::uint8_t last;
        std::string user, password;
        RequestError error;
    } cases[] = {
        {15, std::string(49, 'u'), "", RequestError::UserNameTooLong},
        {15, "admin", std::string(49, 'p'), RequestError::PasswordTooLong},
        {16, "admin", std::string(51, 'p'), RequestError::PasswordTooLong},
    };
    for (const auto& c : cases) {
        auto request = Request(Recorder.Mac(c.last), {192, 168, 6, 120});
        request.credentials = Credentials(c.user, c.password);
        SettingsChange run(change);
        const auto outcome = run.Run(std::move(request), {});
        EXPECT_EQ(outcome.result, ChangeResult::NotSent);
        EXPECT_EQ(outcome.requestError, c.error);
        EXPECT_EQ(outcome.message, RequestErrorText(c.error));
    }
    // Not even a login went out in any of the runs. The search made by StartFleet does not count
    // here, as the total is still zero after it.
    EXPECT_EQ(simulator->Counters().requests, 0u);
}

// Unicast goes only to a recorder in the subnet of the interface it answered through, and
// only when no other recorder shares its address.
TEST_F(ChangeWorkflow, UnicastOnlyInsideTheInterfaceSubnet) {
    auto own = Recorder(17, 1);
    own.ip = {127, 0, 0, 3};  // in loopback's subnet, where the simulator listens
    auto twinA = Recorder(18, 1);
    auto twinB = Recorder(19, 1);
    twinA.ip = twinB.ip = {127, 0, 0, 9};
    StartFleet({own, twinA, twinB, Recorder(20, 1)}, "UTF-8", "127.0.0.3");
    const Ipv4 broadcast = Ipv4::FromBytes({127, 255, 255, 255});
    const struct {
        std::uint8_t last;
        Ipv4 destination;
    } cases[] = {{17, Ipv4::FromBytes({127, 0, 0, 3})}, {18, broadcast}, {19, broadcast}, {20, broadcast}};
    for (const auto& c : cases) {
        const auto lookup = FindChangeTarget(*searcher, Recorder.Mac(c.last), broadcast);
        ASSERT_TRUE(lookup.target) << lookup.problem;
        EXPECT_EQ(lookup.target->destination, c.destination) << int{c.last};
    }
    EXPECT_FALSE(FindChangeTarget(*searcher, "02:4e:7a:00:02:99", broadcast).target);

    // Nothing listens at the broadcast stand-in, so only a request sent to the recorder's
    // own address can be answered.
    auto request = Request(Recorder.Mac(17), {192, 168, 6, 117});
    change.client.target = Ipv4::FromBytes({127, 0, 0, 2});
    SettingsChange run(change);
    const auto outcome = run.Run(std::move(request), {});
    EXPECT_EQ(outcome.result, ChangeResult::Verified) << outcome.message;
    int logins = 0;
    for (const auto& line : Log()) {
        if (line.find("login v1") == std::string::npos) continue;
        ++logins;
        EXPECT_NE(line.find(" to 127.0.0.3 "), std::string::npos) << line;
    }
    EXPECT_EQ(logins, 1);
}

// Counts the logins and set-network requests that the log shows for one MAC. Probes are left out,
// so a difference between two calls tells whether a change sent anything to that recorder.
int Requests(const std::vector<std::string>& log, const std::string& mac) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(mac) != std::string::npos &&
               (line.find(" login v") != std::string::npos || line.find(" set-network v") != std::string::npos);
    }));
}

// Nothing is sent onto an address that breaks the rules of its subnet or that another device of
// the search holds, whatever its model; the recorder's own address may stay.
TEST_F(ChangeWorkflow, AnAddressSomeoneHoldsIsRefusedWithNothingSent) {
    auto camera = Recorder(20, 1);
    camera.model = "IPC-200";
    camera.name = "Gate camera";
    // The camera is in the fleet only as a holder of 192.168.6.20. It has another model name,
    // which must not keep it from blocking the address.
    StartFleet({Recorder(12, 1), Recorder(13, 3), camera});
    // The outcome carries the code and the facts a front end decides by: the rule that failed, or
    // who holds the address.
    const struct {
        std::array<std::uint8_t, 4> ip;
        std::array<std::uint8_t, 4> netmask;
        ChangeResult result;
        std::string message;
        // Stays Ok in the rows where another device holds the address: the address itself obeys
        // the subnet rules, and `refusal` gives the reason instead. In the broadcast rows it is
        // the other way round.
        ApplyCheck rule;
        AddressRefusal refusal;
        std::string holderMac;
        std::string holderName = {};
    } cases[] = {
        {{192, 168, 6, 13},
         {255, 255, 255, 0},
         ChangeResult::AddressHeld,
         "The new address is not free: 192.168.6.13 is held by " + Recorder.Mac(13) +
             " (Recorder 13), another device that answered the search.",
         ApplyCheck::Ok,
         AddressRefusal::HeldBySearchedDevice,
         Recorder.Mac(13),
         "Recorder 13"},
        {{192, 168, 6, 20},
         {255, 255, 255, 0},
         ChangeResult::AddressHeld,
         "The new address is not free: 192.168.6.20 is held by " + Recorder.Mac(20) +
             " (Gate camera), another device that answered the search.",
         ApplyCheck::Ok,
         AddressRefusal::HeldBySearchedDevice,
         Recorder.Mac(20),
         "Gate camera"},
        {{192, 168, 6, 255},
         {255, 255, 255, 0},
         ChangeResult::AddressHeld,
         "Invalid IP Address! 192.168.6.255 is the broadcast address of 192.168.6.0/24",
         ApplyCheck::InvalidIpAddress,
         AddressRefusal::None,
         ""},
        {{192, 168, 6, 127},
         {255, 255, 255, 128},
         ChangeResult::AddressHeld,
         "Invalid IP Address! 192.168.6.127 is the broadcast address of 192.168.6.0/25",
         ApplyCheck::InvalidIpAddress,
         AddressRefusal::None,
         ""},
        // Its own address with a wider netmask: only the netmask changes.
        {{192, 168, 6, 12},
         {255, 255, 254, 0},
         ChangeResult::Verified,
         "Recorder 12 now answers at 192.168.6.12",
         ApplyCheck::Ok,
         AddressRefusal::None,
         ""},
    };
    // The rows share one simulator and its first search. The first four must leave recorder 12 as
    // it was; the last one changes it, which the netmask check after the loop relies on.
    for (const auto& c : cases) {
        // The log grows from row to row, so what a run sent is measured against the count just
        // before it.
        const int before = Requests(Log(), Recorder.Mac(12));
        auto request = Request(Recorder.Mac(12), c.ip);
        request.settings.netmask = Ipv4::FromBytes(c.netmask);
        SettingsChange run(change);
        std::vector<ChangePhase> phases;
        ChangeHooks hooks;
        hooks.progress = [&](ChangePhase phase, int) { phases.push_back(phase); };
        const auto outcome = run.Run(std::move(request), hooks);
        EXPECT_EQ(ChangeResultName(outcome.result), std::string(ChangeResultName(c.result))) << c.message;
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.rule.check, c.rule) << c.message;
        EXPECT_EQ(outcome.refusal, c.refusal) << c.message;
        EXPECT_EQ(outcome.holderMac, c.holderMac) << c.message;
        EXPECT_EQ(outcome.holderName, c.holderName) << c.message;
        // The facts word the refusal as the core does: the address it was about and the holder
        // at that very address.
        if (c.refusal != AddressRefusal::None) {
            EXPECT_EQ(outcome.address, Ipv4::FromBytes(c.ip)) << c.message;
            EXPECT_EQ(outcome.holderIp, Ipv4::FromBytes(c.ip)) << c.message;
        }
        if (c.rule != ApplyCheck::Ok) {
            EXPECT_EQ(ApplyExplanationText(outcome.rule), c.message);
        }
        ASSERT_FALSE(phases.empty());
        // The check comes before any request, so even a refused run reports this phase first.
        EXPECT_EQ(phases.front(), ChangePhase::Checking);
        const bool sent = c.result != ChangeResult::AddressHeld;
        EXPECT_EQ(Requests(Log(), Recorder.Mac(12)) > before, sent) << c.message;
        // Loopback has no subnet the new address lies in: said, not held against the change.
        if (sent) {
            EXPECT_EQ(outcome.note, "not checked on the link: no interface of this machine is in its subnet");
        }
    }
    EXPECT_EQ(Device(12).netmask, (Ipv4Bytes{255, 255, 254, 0}));
}

// A device that was not there for the first search turns up at the new address: the change is
// not called verified.
TEST_F(ChangeWorkflow, TwoDevicesAtTheNewAddressEndInConflict) {
    auto latecomer = Recorder(15, 3, sim::Behaviour::Latecomer);
    latecomer.ip = {192, 168, 6, 114};
    StartFleet({Recorder(14, 1), latecomer});
    // Makes sure that the first search missed the latecomer. Had it been found, the run would have
    // stopped with AddressHeld before sending and never reached the conflict.
    ASSERT_EQ(searcher->FindIndexByMac(Recorder.Mac(15)), -1);
    SettingsChange run(change);
    const auto outcome = run.Run(Request(Recorder.Mac(14), {192, 168, 6, 114}), {});
    EXPECT_EQ(outcome.result, ChangeResult::Conflict) << outcome.message;
    // Holders lists the other devices at the address, not the recorder that was changed. The
    // message counts that one too: one holder here makes "2 devices".
    EXPECT_EQ(outcome.holders, std::vector<std::string>{Recorder.Mac(15)});
    EXPECT_EQ(outcome.message, "2 devices answer at 192.168.6.114: this recorder and " + Recorder.Mac(15) + ".");
    ASSERT_TRUE(outcome.seen.has_value());
}

// Owns a folder for the lifetime of a test. The path is kept only if this object created the
// folder, so the destructor cannot remove one that already existed.
class TempFolder {
public:
    TempFolder() {
        const auto path =
            std::filesystem::temp_directory_path() / ("vexor-journal-" + std::to_string(std::random_device{}()));
        std::error_code failed;
        // create_directory returns false both on an error and when the folder is already there.
        // Either way the path stays empty, which tells the destructor to remove nothing.
        path_ = std::filesystem::create_directory(path, failed) ? path.generic_string() : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // terminate the program.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Turns the entries into event names in file order, so one comparison covers both which steps were
// written and their sequence.
std::vector<std::string> Events(const std::vector<JournalEntry>& entries) {
    std::vector<std::string> events;
    for (const auto& entry : entries) events.push_back(JournalEventName(entry.event));
    return events;
}

TEST_F(ChangeWorkflow, EveryStepOfAChangeIsInTheJournal) {
    StartFleet({Recorder(16, 3), Recorder(17, 1, sim::Behaviour::Refuse)});
    // Declared before the journal, so it is destroyed after it: the folder is removed once the
    // journal object is gone.
    TempFolder folder;
    // TempFolder does not create "data", so Open has to make the missing folder itself.
    const std::string path = folder.File("data/journal.jsonl");
    Journal journal;
    ASSERT_TRUE(journal.Open(path)) << journal.Error();
    // The options hold a plain pointer, so the journal has to outlive the runs that write to it.
    // It must be set before each SettingsChange is constructed.
    change.journal = &journal;
    SettingsChange verified(change);
    EXPECT_EQ(verified.Run(Request(Recorder.Mac(16), {192, 168, 6, 116}), {}).result, ChangeResult::Verified);
    SettingsChange refused(change);
    EXPECT_EQ(refused.Run(Request(Recorder.Mac(17), {192, 168, 6, 117}), {}).result, ChangeResult::SettingsRefused);

    const JournalRead read = ReadJournal(path);
    EXPECT_EQ(read.error, "");
    EXPECT_TRUE(read.warnings.empty());
    // Entries 0 to 3 belong to the verified change and 4 to 6 to the refused one; the indexes
    // below rest on this, hence ASSERT_. The refused run has no "accepted".
    ASSERT_EQ(Events(read.entries),
              (std::vector<std::string>{"planned", "sent", "accepted", "verified", "planned", "sent", "refused"}));
    const JournalEntry& first = read.entries.front();
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read.entries[k].run, first.run);
        EXPECT_EQ(read.entries[k].mac, Recorder.Mac(16));
    }
    // Each run gets an identifier of its own, which is what ties the lines of one change together
    // in a shared file.
    EXPECT_NE(read.entries[4].run, first.run);
    EXPECT_EQ(first.name, "Recorder 16");
    // The name's bytes in hex, two digits each: the 11 bytes of "Recorder 16" give 22 digits. It
    // preserves names that do not read as valid text.
    EXPECT_EQ(first.nameHex, "5265636f72646572203136");
    EXPECT_EQ(first.interfaceAddress, "lo (127.0.0.1)");
    EXPECT_EQ(first.before.ip, "192.168.6.16");
    EXPECT_EQ(first.after.ip, "192.168.6.116");
    EXPECT_EQ(first.after.gateway, "192.168.6.1");
    EXPECT_FALSE(first.after.dhcp);
    EXPECT_TRUE(IsJournalTime(first.at)) << first.at;
    EXPECT_EQ(read.entries[3].result, "verified");
    EXPECT_EQ(read.entries[6].result, "settings-refused");
    EXPECT_EQ(read.entries[6].reason, "Network Settings Failed");

    // A crash in the middle of a line leaves it torn: skipped with a warning, the rest read.
    {
        std::ofstream torn(path, std::ios::app | std::ios::binary);
        torn << R"({"at":"2026-12-16T07:50:26.120Z","event":"sen)";
    }
    // The second argument keeps entries from that time on, including the one written at exactly
    // that time: the fifth entry's own time returns it and the two after it. The torn line is
    // still warned about.
    const JournalRead after = ReadJournal(path, read.entries[4].at);
    EXPECT_EQ(Events(after.entries), (std::vector<std::string>{"planned", "sent", "refused"}));
    ASSERT_EQ(after.warnings.size(), 1u);
    EXPECT_NE(after.warnings[0].find("line 8 "), std::string::npos) << after.warnings[0];

    // What cannot be recorded is not sent.
    Journal unopened;
    // Without an open journal the first event cannot be written, and the run has to stop there.
    // The recorder therefore keeps .116 from the first change and does not move to .126.
    change.journal = &unopened;
    SettingsChange unrecorded(change);
    EXPECT_EQ(unrecorded.Run(Request(Recorder.Mac(16), {192, 168, 6, 126}), {}).result, ChangeResult::NotSent);
    EXPECT_EQ(Device(16).ip, (Ipv4Bytes{192, 168, 6, 116}));
}

// An address no searched interface's own subnet holds is not asked about on the link. The note
// says why: no address of this machine in the new subnet, or one that is, on a narrower subnet
// of its own (a new /23 or /8 around this machine's /24), or the one interface on it not searched.
TEST(AddressGuard, TheNoteOfAnUncheckedAddressSaysWhereThisMachineStands) {
    const std::vector<NetInterface> machine = {{"lo", "lo", 1, "127.0.0.1", "255.0.0.0", 0},
                                               {"eth0", "eth0", 2, "192.168.0.10", "255.255.255.0", 0}};
    const struct {
        const char* ip;
        const char* netmask;
        std::string note;
    } cases[] = {
        {"10.1.2.3", "255.255.255.0", "not checked on the link: no interface of this machine is in its subnet"},
        {"192.168.1.50", "255.255.254.0",
         "not checked on the link: this machine's 192.168.0.10 (eth0) is in the new subnet 192.168.0.0/23, but its "
         "own subnet 192.168.0.0/24 does not reach 192.168.1.50"},
        {"192.168.200.1", "255.0.0.0",
         "not checked on the link: this machine's 192.168.0.10 (eth0) is in the new subnet 192.0.0.0/8, but its own "
         "subnet 192.168.0.0/24 does not reach 192.168.200.1"},
        {"192.168.0.77", "255.255.255.0",
         "not checked on the link: 192.168.0.10 (eth0), the interface of this machine in its subnet, is not searched"},
    };
    for (const auto& c : cases) {
        // Parse results are dereferenced unchecked, so every address and netmask in the table has
        // to be valid. The default LinkLook carries no finding from the link, which must yield a
        // note and neither a refusal nor a problem.
        const AddressVerdict verdict =
            CheckAddressFree("02:4e:7a:00:00:01", *Ipv4::Parse(c.ip), *Ipv4::Parse(c.netmask), {}, machine, LinkLook{});
        EXPECT_EQ(verdict.refusal, AddressRefusal::None) << c.ip;
        EXPECT_EQ(verdict.problem, "") << c.ip;
        EXPECT_EQ(verdict.note, c.note) << c.ip;
    }
}

TEST(JournalTime, WholeFieldsOnly) {
    // A time may stop after the date, the minutes, the seconds or a fraction, and the Z is
    // optional. February 29 needs a leap year: 2028 divides by 4, and 2000 by 400.
    for (const char* good : {"2026-12-16", "2026-12-16T07:50", "2026-12-16T07:50:26", "2026-12-16T07:50:26Z",
                             "2026-12-16T07:50:26.120Z", "2028-02-29", "2000-02-29", "2026-04-30"}) {
        EXPECT_TRUE(IsJournalTime(good)) << good;
    }
    // Rejected forms include an hour without minutes, a space for the T, a dot with no digits and
    // a UTC offset. Dates are checked against the calendar: 1900 divides by 100 but not by 400, so
    // it has no February 29.
    for (const char* bad : {"", "2026-12", "2026-12-16T07", "yesterday", "2026-12-16 07:50", "2026-12-16T07:50:26.",
                            "2026-12-16T07:50:26+01:00", "2026-13-01", "2026-00-10", "2026-12-32", "2026-12-16T24:00",
                            "2026-12-16T07:60", "2026-12-16T07:50:61", "2026-02-30", "2026-02-29", "1900-02-29",
                            "2026-04-31"}) {
        EXPECT_FALSE(IsJournalTime(bad)) << bad;
    }
}

// Stop lets the answer in flight arrive: a recorder that took its settings is reported
// interrupted, and one stopped before anything was sent is cancelled with nothing sent.
TEST_F(ChangeWorkflow, StopWaitsForTheAnswerInFlightAndSaysWhatHappened) {
    StartFleet({Recorder(18, 3), Recorder(19, 1)});
    change.settle = 20s;
    SettingsChange whileSending(change);
    ChangeHooks hooks;
    hooks.progress = [&](ChangePhase phase, int) {
        // Stop is called on the run's own thread, from inside its hook, in the phase that sends
        // the settings. The run has to take the answer first and only then end.
        if (phase == ChangePhase::Settings) whileSending.Stop();
    };
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = whileSending.Run(Request(Recorder.Mac(18), {192, 168, 6, 118}), hooks);
    EXPECT_EQ(outcome.result, ChangeResult::Interrupted) << outcome.message;
    // Half the settle time, so a run that sat out the 20 s wait would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The recorder really moved, which is why the outcome may not be called cancelled.
    EXPECT_EQ(Device(18).ip, (Ipv4Bytes{192, 168, 6, 118}));

    SettingsChange before(change);
    // A Stop that comes before Run has to be remembered: Run must not clear it when it starts.
    before.Stop();
    EXPECT_EQ(before.Run(Request(Recorder.Mac(19), {192, 168, 6, 119}), {}).result, ChangeResult::Cancelled);
    EXPECT_EQ(Requests(Log(), Recorder.Mac(19)), 0);
}

}  // namespace
}  // namespace vexor
