// How long a settings request takes to leave, and how long an answer takes to reach
// the client's state, on loopback: once against a device that only keeps time, once
// against the simulator, which checks the credentials and deciphers the body.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/config_client.h"
#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "sim/fleet.h"
#include "process_stats.h"
#include "sim/simulator.h"
#include "timing_device.h"

namespace vexor::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLoopback = "127.0.0.1";
// Rounds run before the counted ones; the loops start at -kWarmUp and drop the figures while i is
// negative.
constexpr int kWarmUp = 5;
// Held against the slowest round of a row, not its median.
constexpr double kGoalMs = 10.0;

// The recorder as the search recorded it, found by its MAC.
struct Target {
    DeviceRecord record;
    int version = 0;
};

enum class Request { Login, SetNetwork };

const char* RequestName(Request request) {
    return request == Request::Login ? "login" : "set-network";
}

// Copies N raw bytes out of the recorded info block. The offset is not checked, so offset + N must
// lie within the block.
template <std::size_t N>
std::array<std::uint8_t, N> Field(const DeviceRecord& record, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), record.info.data() + offset, N);
    return bytes;
}

// One request as the settings-change workflow makes it: a login on a freshly opened
// endpoint, the new settings on the endpoint of that login. The settings change repeats
// the device's own settings, so the simulated device stays as it is from one round to the
// next.
bool Send(ConfigClient& client, const Target& target, Request request) {
    // The recorded address, MAC, version and clock difference go into the request, while the
    // datagram itself goes to loopback. A set-network request opens nothing, so a login must have
    // run on the same client before it; both measurements go through the logins first for that
    // reason.
    const DeviceRecord& r = target.record;
    const auto ip = Field<4>(r, info::kIpAddress);
    const auto mac = Field<6>(r, info::kMacAddress);
    if (request == Request::Login) {
        return client.Open(kLoopback) && client.RequestLogin("", ip, mac, "admin", r.protocolVersion, r.clockDelta);
    }
    return client.RequestSetNetwork(ReportedSettings(r.info), r.protocolVersion, r.clockDelta);
}

// A tight loop: every read of the state is a chance to see the change, so the figure
// is the client's and not a poll interval's.
SteadyClock::time_point SpinWhileWaiting(const ConfigClient& client, SteadyClock::time_point limit) {
    for (;;) {
        // The clock is read before the state, so the time returned may precede the change by up to
        // one pass of the loop, never by more than that. At the limit it returns as well, and the
        // caller has to look at the state to tell the two apart.
        const auto now = SteadyClock::now();
        if (client.State() != Waiting || now >= limit) return now;
    }
}

void PrintSummary(const char* what, const std::vector<double>& values) {
    const Summary s = Summarize(values);
    std::printf("  %-38s %9.3f %9.3f %9.3f\n", what, s.median, s.p95, s.max);
}

// Its result is always false, so a measurement can report and give up in one statement.
bool Fail(const char* why, Request request, const Target& target) {
    std::fprintf(stderr, "%s v%d: %s\n", RequestName(request), target.version, why);
    return false;
}

// The maximum decides: one round of 10 ms or more misses the goal. An empty list would pass, since
// its summary is all zero, but main admits no fewer than one counted round.
bool Within(const std::vector<double>& values) {
    return Summarize(values).max < kGoalMs;
}

// Against the stopwatch device: call to request on the wire, answer to state change.
bool MeasureWithTimingDevice(const std::vector<sim::SimDevice>& fleet,
                             const std::vector<Target>& targets, int iterations) {
    TimingDevice device(fleet);
    if (!device.Start()) return false;
    ClientOptions options;
    options.port = device.Port();
    options.target = Ipv4::FromBytes({127, 0, 0, 1});
    ConfigClient client(options);

    bool met = true;
    // Runs on across rows and includes warm-up rounds, because the device numbers its exchanges
    // from its start. With 200 iterations a row takes 205 numbers, so the second row begins at
    // 206.
    std::size_t exchanges = 0;
    for (const Request request : {Request::Login, Request::SetNetwork}) {
        for (const auto& target : targets) {
            std::vector<double> toWire, toReturn, toState, total;
            int notReady = 0;
            for (int i = -kWarmUp; i < iterations; ++i) {
                const auto call = SteadyClock::now();
                const bool handed = Send(client, target, request);
                const auto returned = SteadyClock::now();
                // The limit counts from the call, not from its return, so a slow call uses up part
                // of the 2 seconds.
                const auto changed = SpinWhileWaiting(client, call + 2s);
                const int state = client.State();
                if (!handed) return Fail("request not handed over", request, target);
                // The device records an exchange after sending the answer, so the client can be
                // Ready before the record exists. Hence this wait, which lies outside the measured
                // times.
                const auto exchange = device.AwaitExchange(++exchanges, 2s);
                if (!exchange) return Fail("no request arrived", request, target);
                if (i < 0) continue;
                // A round that ended in another state, or was still waiting at the limit, keeps
                // its figures but makes the row miss the goal.
                if (state != Ready) ++notReady;
                toWire.push_back(Milliseconds(exchange->arrived - call));
                toReturn.push_back(Milliseconds(returned - call));
                // Both stamps come from the steady clock of this one process, so times taken on
                // the device's thread and on this one can be subtracted.
                toState.push_back(Milliseconds(changed - exchange->answered));
                total.push_back(Milliseconds(changed - call));
                std::this_thread::sleep_for(2ms);
            }
            std::printf("%s v%d, timing device, %d rounds%s\n", RequestName(request), target.version, iterations,
                        notReady ? " (some answers not taken)" : "");
            PrintSummary("call -> request on the wire", toWire);
            PrintSummary("call -> call returned", toReturn);
            PrintSummary("answer sent -> state Ready", toState);
            PrintSummary("call -> state Ready", total);
            // The goal covers the two parts the client answers for: getting the request out and
            // taking the answer. The other two rows are for information. A miss does not end the
            // loop, so the remaining rows are still measured.
            met = met && notReady == 0 && Within(toWire) && Within(toState);
        }
    }
    return met;
}

// Against the simulator: the whole exchange with a device that does its own checks.
bool MeasureWithSimulator(const sim::Simulator& simulator, const std::atomic<long long>& lastLogNs, const std::vector<Target>& targets, int iterations) {
    ClientOptions options;
    options.port = simulator.Port();
    options.target = Ipv4::FromBytes({127, 0, 0, 1});
    ConfigClient client(options);

    bool met = true;
    for (const Request request : {Request::Login, Request::SetNetwork}) {
        for (const auto& target : targets) {
            std::vector<double> toLog, total;
            int notReady = 0;
            for (int i = -kWarmUp; i < iterations; ++i) {
                const auto call = SteadyClock::now();
                if (!Send(client, target, request)) {
                    return Fail("request not handed over", request, target);
                }
                const auto changed = SpinWhileWaiting(client, call + 2s);
                const int state = client.State();
                // The simulator logs a request once its answer has gone out.
                const auto logLimit = SteadyClock::now() + 1s;
                // A log time at or after the call belongs to this round. Warm-up rounds wait here
                // too, or a late log of one round could pass for that of the next.
                while (lastLogNs.load() < call.time_since_epoch().count() && SteadyClock::now() < logLimit) {
                    // The poll interval does not blur the figure, since the sink itself stamps the
                    // time.
                    std::this_thread::sleep_for(50us);
                }
                if (i < 0) continue;
                if (state != Ready) ++notReady;
                // The raw count came from the same clock's duration, so it converts back without a
                // change of unit.
                const SteadyClock::time_point logged{SteadyClock::duration(lastLogNs.load())};
                toLog.push_back(Milliseconds(logged - call));
                total.push_back(Milliseconds(changed - call));
                std::this_thread::sleep_for(2ms);
            }
            std::printf("%s v%d, simulator, %d rounds%s\n", RequestName(request), target.version, iterations,
                        notReady ? " (some answers not taken)" : "");
            PrintSummary("call -> simulator answered and logged", toLog);
            PrintSummary("call -> state Ready", total);
            // Here the goal is held against the whole exchange, with the simulator's own work
            // included; the time to the log is just printed.
            met = met && notReady == 0 && Within(total);
        }
    }
    return met;
}

bool FindTargets(const DeviceSearcher& searcher, const std::vector<sim::SimDevice>& fleet,
                 std::vector<Target>& targets) {
    for (const auto& device : fleet) {
        const auto record = searcher.RecordByMac(FormatMac(device.mac.data()));
        // One recorder missing from the search fails the whole search, as its protocol version
        // would go unmeasured.
        if (!record) return false;
        Target target;
        target.record = *record;
        target.version = target.record.protocolVersion;
        targets.push_back(std::move(target));
    }
    return !targets.empty();
}

int Run(int iterations) {
    // One recorder of each protocol version.
    const auto fleet = sim::GenerateFleet(2);
    // Declared before the simulator, whose log sink refers to it, so that it is destroyed after
    // the simulator. Atomic, so the sink may store from another thread while the measurement
    // reads.
    std::atomic<long long> lastLogNs{0};
    sim::SimOptions simOptions;
    simOptions.bindAddress = kLoopback;
    simOptions.logSink = [&lastLogNs](const std::string&) {
        lastLogNs.store(SteadyClock::now().time_since_epoch().count());
    };
    sim::Simulator simulator(fleet, simOptions);
    if (!simulator.Start()) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }

    SearchOptions search;
    search.port = simulator.Port();
    search.target = kLoopback;
    search.interfaces = std::vector<std::string>{kLoopback};
    DeviceSearcher searcher(search);
    // A point in time rather than a duration: the 10 seconds include starting the search.
    const auto limit = SteadyClock::now() + 10s;
    if (searcher.Start() != Searching) return 1;
    std::vector<Target> targets;
    if (!searcher.WaitDone(limit) || !FindTargets(searcher, fleet, targets)) {
        std::fprintf(stderr, "search found no device\n");
        return 1;
    }

    std::printf("Settings requests on loopback, in ms (the %d first rounds of each row not counted)\n", kWarmUp);
    std::printf("  %-38s %9s %9s %9s\n", "", "median", "p95", "max");
    // Each result gets its own variable, so the simulator is measured even if the timing device
    // missed the goal.
    const bool timed = MeasureWithTimingDevice(fleet, targets, iterations);
    const bool simulated = MeasureWithSimulator(simulator, lastLogNs, targets, iterations);
    std::printf("goal (request on the wire and answer taken, each under %.0f ms at worst): %s\n", kGoalMs,
                timed && simulated ? "met" : "NOT met");
    // A missed goal is told in the text alone; the exit code 1 is for a simulator or search that
    // did not work.
    return 0;
}

}  // namespace
}  // namespace vexor::bench

int main(int argc, char** argv) {
    int iterations = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc) {
            iterations = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--iterations N]\n", argv[0]);
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so such an argument ends here with code 2.
    if (iterations < 1 || iterations > 10000) return 2;
    return vexor::bench::Run(iterations);
}
