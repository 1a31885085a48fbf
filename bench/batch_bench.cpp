// Commissioning a fleet that answers at one factory address, on loopback: the batch (a checked
// plan run on all recorders at once, one settle, one verifying search) against changes made
// one at a time the way `vexor-cli set` makes them, timed on a sample.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/accessors.h"
#include "sim/fleet.h"
#include "process_stats.h"
#include "sim/simulator.h"
#include "workflow/batch_run.h"

namespace vexor::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLoopback = "127.0.0.1";
// Used only in the printed text and in the own-work subtraction in main. LoopbackOptions leaves
// the search duration at its default, so this figure has to agree with that default or the
// own-work result shifts.
constexpr double kSearchWindowS = 3.0;  // every search listens this long
// At the default settle of 20 s the own-work goal is the tighter one: 20 + 2 x 3 + 2 gives 28 s of
// wall, inside these 30 s.
constexpr double kGoalWallS = 30.0;
constexpr double kGoalOwnS = 2.0;

double Seconds(SteadyClock::duration d) {
    return Milliseconds(d) / 1000.0;
}

// The client and the search get the same port and loopback target, so changes and searches reach
// the same simulator. The interface list names loopback alone.
ChangeOptions LoopbackOptions(std::uint16_t port, std::chrono::milliseconds settle) {
    ChangeOptions options;
    options.client.port = port;
    options.client.target = Ipv4::FromBytes({127, 0, 0, 1});
    options.search.port = port;
    options.search.target = kLoopback;
    options.search.interfaces = std::vector<std::string>{kLoopback};
    options.settle = settle;
    return options;
}

// Blocks the caller until the search is done. The 6 s limit is twice the listening window; a
// search that does not start, or overruns the limit, gives false.
bool SearchToEnd(DeviceSearcher& searcher) {
    if (searcher.Start() != Searching) return false;
    return searcher.WaitDone(SteadyClock::now() + 6s);
}

// One change as `vexor-cli set` makes it: a search, then the change with its settle and its
// verifying search. Seconds of wall time, or a negative number when it did not verify.
double OneAtATime(const ChangeOptions& options, const std::string& mac, const Ipv4Bytes& ip) {
    // The clock starts before the search, so the figure covers finding the recorder as well as
    // changing it.
    const auto start = SteadyClock::now();
    DeviceSearcher searcher(options.search);
    if (!SearchToEnd(searcher)) return -1;
    // The recorder is picked by MAC, because the fleet starts out sharing one IP address, which
    // cannot tell its members apart.
    auto lookup = FindChangeTarget(searcher, mac, options.client.target);
    if (!lookup.target) return -1;
    ChangeRequest request;
    request.target = *lookup.target;
    request.settings.ip = Ipv4::FromBytes(ip);
    request.settings.netmask = Ipv4::FromBytes({255, 255, 255, 0});
    request.settings.gateway = Ipv4::FromBytes({192, 168, 0, 1});
    request.credentials = Credentials("admin", "");
    SettingsChange change(options);
    const ChangeOutcome outcome = change.Run(std::move(request), {});
    if (outcome.result != ChangeResult::Verified) return -1;
    return Seconds(SteadyClock::now() - start);
}

// Times are in seconds. The four phases need not add up to wall: the stretch between the last
// acceptance and the start of settling belongs to none of them.
struct BatchFigures {
    double check = 0, changes = 0, settle = 0, verify = 0, wall = 0;
    std::size_t verified = 0;
    CpuUse cpu;
};

BatchFigures RunBatch(const ChangeOptions& change, const std::vector<std::string>& macs) {
    BatchOptions options;
    options.change = change;
    BatchRun batch(options);
    const auto plan = NumberPlan(macs, Ipv4::FromBytes({192, 168, 0, 101}), Ipv4::FromBytes({255, 255, 255, 0}),
                                 Ipv4::FromBytes({192, 168, 0, 1}));

    BatchFigures figures;
    // CPU is read before the wall clock starts and again after it stops, so the cost of the
    // readings stays out of the wall time.
    const CpuUse cpuBefore = ProcessCpuUse();
    const auto start = SteadyClock::now();
    const PlanCheck check = batch.Check(plan);
    const auto checked = SteadyClock::now();
    // Guards the time points and the flag that the hooks write. The reads after Run take no lock,
    // so they rely on no hook running once Run has returned.
    std::mutex lock;
    // All three start at the end of the check, so a stage that is never reported still yields a
    // defined figure: with no line accepted, changes comes out as 0.
    SteadyClock::time_point lastAccepted = checked, settling = checked, verifying = checked;
    bool settlingSeen = false;
    BatchHooks hooks;
    hooks.line = [&](std::size_t, LineStage stage, const LineOutcome*) {
        std::lock_guard guard(lock);
        // Each acceptance overwrites the one before, which leaves the time of the last. The clock
        // is read under the lock, so a later write never carries an earlier time.
        if (stage == LineStage::Accepted) lastAccepted = SteadyClock::now();
    };
    hooks.phase = [&](BatchPhase phase, int) {
        std::lock_guard guard(lock);
        // The exchange returns the old flag and sets it, so only the first Settling report is
        // timed and repeats are ignored. It runs only for that phase, since the comparison before
        // it short-circuits.
        if (phase == BatchPhase::Settling && !std::exchange(settlingSeen, true)) settling = SteadyClock::now();
        if (phase == BatchPhase::Verifying) verifying = SteadyClock::now();
    };
    const auto outcomes = batch.Run(check.lines, Credentials("admin", ""), hooks);
    const auto end = SteadyClock::now();
    const CpuUse cpuAfter = ProcessCpuUse();

    for (const auto& outcome : outcomes) figures.verified += outcome.result == LineResult::Verified ? 1 : 0;
    figures.check = Seconds(checked - start);
    figures.changes = Seconds(lastAccepted - checked);
    figures.settle = Seconds(verifying - settling);
    figures.verify = Seconds(end - verifying);
    figures.wall = Seconds(end - start);
    figures.cpu.user = cpuAfter.user - cpuBefore.user;
    figures.cpu.system = cpuAfter.system - cpuBefore.system;
    return figures;
}

}  // namespace
}  // namespace vexor::bench

// Returns 2 for bad arguments and 1 when the simulator does not start or a sampled change does not
// verify.
int main(int argc, char** argv) {
    using namespace vexor;
    using namespace vexor::bench;
    int devices = 100;
    int sample = 3;
    int settleMs = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag given last, without a value, fails this test and ends in the usage message.
        if (arg == "--devices" && i + 1 < argc) {
            // Text that is not a number becomes 0 here, which the range check below rejects.
            devices = std::atoi(argv[++i]);
        } else if (arg == "--sample" && i + 1 < argc) {
            sample = std::atoi(argv[++i]);
        } else if (arg == "--settle-ms" && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--devices N] [--sample N] [--settle-ms MS]\n", argv[0]);
            return 2;
        }
    }
    if (devices < 1 || devices > 150 || sample < 0 || settleMs < 0) {
        std::fprintf(stderr, "%s: 1..150 devices, a sample of 0 or more, a settle time of 0 ms or more\n", argv[0]);
        return 2;
    }

    // Recorders fresh from the box: all at one factory address.
    auto fleet = sim::GenerateFleet(devices);
    // Collected before the fleet is moved into the simulator; afterwards these strings are what
    // main uses to name the recorders.
    std::vector<std::string> macs;
    for (auto& device : fleet) {
        device.ip = {192, 168, 0, 100};
        device.netmask = {255, 255, 255, 0};
        device.gateway = {192, 168, 0, 1};
        macs.push_back(FormatMac(device.mac.data()));
    }
    sim::SimOptions simOptions;
    simOptions.bindAddress = kLoopback;
    simOptions.log = false;
    sim::Simulator simulator(std::move(fleet), simOptions);
    if (!simulator.Start()) {
        std::fprintf(stderr, "cannot start the simulator on %s\n", kLoopback);
        return 1;
    }
    // Built only after Start has succeeded, because the port is taken from the running simulator.
    const auto options = LoopbackOptions(simulator.Port(), std::chrono::milliseconds(settleMs));

    std::printf(
        "Batch commissioning on loopback: %d simulated recorders (versions 1 and 3 alternating) at one\n"
        "factory address, settle time %d ms, a search window of %.0f s.\n\n",
        devices, settleMs, kSearchWindowS);

    // Today's way, on a sample of the fleet: each of these recorders leaves the factory
    // address before the batch, which moves it again.
    std::vector<double> each;
    // The sample is capped by the fleet size: a sample of 10 with 3 devices measures 3.
    for (int k = 0; k < sample && k < devices; ++k) {
        // The remainder keeps the last octet within 230 to 249, so it fits a byte however large
        // the sample: k = 2 gives 192.168.0.232.
        const double seconds = OneAtATime(options, macs[static_cast<std::size_t>(k)],
                                          {192, 168, 0, static_cast<std::uint8_t>(230 + k % 20)});
        if (seconds < 0) {
            std::fprintf(stderr, "one-at-a-time change %d did not verify\n", k + 1);
            return 1;
        }
        each.push_back(seconds);
        std::printf("one at a time, change %d: %.2f s (search, login, settings, settle, verifying search)\n", k + 1,
                    seconds);
    }

    const BatchFigures batch = RunBatch(options, macs);
    // Subtracts the nominal waits, not the measured ones, so any overrun of the settle or of a
    // search window counts as own work. With a 20 s settle, a wall of 27.2 s leaves 27.2 - 20 - 6
    // = 1.2 s.
    const double own = batch.wall - settleMs / 1000.0 - 2 * kSearchWindowS;
    std::printf("\n== Batch, %d recorders                 seconds\n", devices);
    std::printf("check (search, link probes, checks)   %8.3f\n", batch.check);
    std::printf("logins and settings, all recorders    %8.3f   (to the last acceptance)\n", batch.changes);
    std::printf("settle                                %8.3f\n", batch.settle);
    std::printf("verifying search and comparison       %8.3f\n", batch.verify);
    std::printf("wall, plan to verified                %8.3f   (%zu of %d verified)\n", batch.wall, batch.verified,
                devices);
    std::printf("own work: wall - settle - 2 searches  %8.3f\n", own);
    std::printf("CPU of the process, simulator in it   %8.3f   (user %.3f, system %.3f)\n",
                Milliseconds(batch.cpu.user + batch.cpu.system) / 1000.0, Milliseconds(batch.cpu.user) / 1000.0,
                Milliseconds(batch.cpu.system) / 1000.0);
    // A sample of 0 leaves nothing to summarize or divide by, so the comparison is skipped.
    if (!each.empty()) {
        const Summary s = Summarize(each);
        double mean = 0;
        for (const double v : each) mean += v;
        mean /= static_cast<double>(each.size());
        std::printf("\n== One at a time, %zu measured, times %d\n", each.size(), devices);
        std::printf("each (median / max)                   %8.3f / %.3f\n", s.median, s.max);
        // The projection uses the mean, since a total is the count times the mean. At a mean of 27
        // s, 100 recorders take 2700 s, or 45.0 min.
        std::printf("%d one after the other (mean x %d)  %8.1f   (%.1f min), %.1f times the batch\n", devices, devices,
                    mean * devices, mean * devices / 60.0, mean * devices / batch.wall);
    }
    const bool met = batch.verified == static_cast<std::size_t>(devices) && batch.wall < kGoalWallS && own < kGoalOwnS;
    // The verdict is given only at a settle of exactly 20000 ms, because the wall goal includes
    // the settle and a shorter one would make it easier to meet.
    std::printf("\ngoal (all verified, under %.0f s of wall, under %.0f s of own work): %s\n", kGoalWallS, kGoalOwnS,
                settleMs == 20000 ? (met ? "met" : "NOT met") : "not judged (settle time is not 20000 ms)");
    // A missed goal is only printed; the exit status stays 0.
    return 0;
}
