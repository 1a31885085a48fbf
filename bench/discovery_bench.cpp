// How many replies of a large fleet a search keeps, against what a bare socket on the
// same machine catches from the same sender, and what the search costs in time,
// memory and CPU. Loopback only.

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_output.h"
#include "platform/ipv4.h"
#include "sim/device_reply.h"
#include "discovery/device_searcher.h"
#include "discovery/udp_endpoint.h"
#include "sim/fleet.h"
#include "paced_sender.h"
#include "process_stats.h"

namespace vexor::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLoopback = "127.0.0.1";

struct Scenario {
    const char* name;
    int replies;
    std::chrono::microseconds spread;
    bool judged;  // part of the goals; the others only show where the limit lies
};

const Scenario kScenarios[] = {
    {"500 over 500 ms", 500, 500ms, true},   {"2000 over 500 ms", 2000, 500ms, true},
    {"5000 over 500 ms", 5000, 500ms, true}, {"1000 within 10 ms", 1000, 10ms, true},
    {"5000 at once", 5000, 0ms, false},      {"20000 at once", 20000, 0ms, false},
};

// One run's figures, carried from the child process that ran it through a pipe.
struct RunResult {
    bool ok = false;
    long long sent = 0;
    long long kept = 0;       // records stored by the searcher, datagrams counted by the bare socket
    long long unique = 0;     // records marked unique (searcher only)
    long long rows = 0;       // rows the CLI would print (searcher only)
    long long published = 0;  // recorders published while the search ran (searcher only)
    long long counted = 0;    // replies of both versions in the searcher's interface counts
    double sendSpanMs = 0;
    double startToDoneMs = 0;
    double doneToTableMs = 0;
    double doneToJsonMs = 0;
    double cpuMs = 0;
    long peakKib = 0;
    long long rcvbufErrors = 0;
};

// Every reply the fleet sends, each device answering in its own protocol version.
std::vector<std::vector<std::uint8_t>> FleetReplies(int n) {
    const auto deviceTime = static_cast<std::uint32_t>(std::time(nullptr));
    std::vector<std::vector<std::uint8_t>> replies;
    replies.reserve(static_cast<std::size_t>(n));
    std::uint16_t sequence = 0;
    for (const auto& device : sim::GenerateFleet(n)) {
        replies.push_back(sim::BuildDiscoveryReply(device, device.protocolVersion, sequence++, deviceTime));
    }
    return replies;
}

double CpuMs(const CpuUse& before, const CpuUse& after) {
    const auto spent = (after.user - before.user) + (after.system - before.system);
    return std::chrono::duration<double, std::milli>(spent).count();
}

SearchOptions LoopbackSearch(std::uint16_t port, int receiveBufferBytes) {
    SearchOptions options;
    options.receiveBufferBytes = receiveBufferBytes;
    options.port = port;
    options.target = kLoopback;
    options.interfaces = std::vector<std::string>{kLoopback};
    return options;
}

RunResult RunSearcher(const Scenario& scenario, int receiveBufferBytes) {
    RunResult result;
    PacedSender sender(FleetReplies(scenario.replies), scenario.spread);
    if (!sender.Start()) return result;
    SearchOptions options = LoopbackSearch(sender.Port(), receiveBufferBytes);
    // The live path on, doing what vexor-cli watch does with each publication: a copy
    // into a locked queue for another thread.
    std::mutex publishedLock;
    std::vector<LiveReply> published;
    published.reserve(static_cast<std::size_t>(scenario.replies));
    options.onReply = [&](const LiveReply& reply) {
        std::lock_guard guard(publishedLock);
        published.push_back(reply);
    };
    DeviceSearcher searcher(options);

    const auto udpBefore = ReadUdpCounters();
    const auto cpuBefore = ProcessCpuUse();
    const auto start = SteadyClock::now();
    if (searcher.Start() != Searching) return result;
    if (!searcher.WaitDone(start + 10s)) return result;
    const auto done = SteadyClock::now();
    const auto cpuAfter = ProcessCpuUse();
    const auto udpAfter = ReadUdpCounters();

    // The two outputs of vexor-cli search, each from Done to its last byte.
    std::ostringstream table;
    cli::PrintTable(table, cli::ListedRows(searcher, false));
    const auto tablePrinted = SteadyClock::now();
    const auto jsonStart = SteadyClock::now();
    const auto rows = cli::ListedRows(searcher, false);
    std::ostringstream json;
    cli::PrintJson(json, rows);
    const auto jsonPrinted = SteadyClock::now();

    sender.WaitFinished(1s);
    result.sent = sender.Sent();
    const auto records = searcher.Records();
    result.kept = static_cast<int>(records.size());
    {
        std::lock_guard guard(publishedLock);
        result.published = static_cast<long long>(published.size());
    }
    for (const auto& report : searcher.InterfaceReports()) {
        result.counted += static_cast<long long>(report.repliesV1 + report.repliesV3);
    }
    for (const auto& record : records) result.unique += record.isUnique;
    result.rows = static_cast<long long>(rows.size());
    result.sendSpanMs = sender.SpanMs();
    result.startToDoneMs = Milliseconds(done - start);
    result.doneToTableMs = Milliseconds(tablePrinted - done);
    result.doneToJsonMs = Milliseconds(jsonPrinted - jsonStart);
    result.cpuMs = CpuMs(cpuBefore, cpuAfter);
    result.rcvbufErrors = udpAfter.rcvbufErrors - udpBefore.rcvbufErrors;
    result.peakKib = PeakResidentKib();
    result.ok = table.tellp() > 0 && json.tellp() > 0;
    return result;
}

// The physical limit: the same socket options as a search endpoint, and nothing done
// with a datagram but counting it.
RunResult RunBare(const Scenario& scenario, int receiveBufferBytes) {
    RunResult result;
    PacedSender sender(FleetReplies(scenario.replies), scenario.spread);
    if (!sender.Start()) return result;
    UdpSocket socket;
    StopSignal stop;
    if (!stop.ok() || !socket.Open(kLoopback, 0, receiveBufferBytes)) return result;

    std::atomic<long long> counted{0};
    std::thread receiver([&] {
        std::uint8_t buffer[kDatagramCapacity];
        while (socket.WaitReadable(stop) == UdpSocket::Wait::Readable) {
            if (socket.Receive(buffer, sizeof buffer, nullptr) > 0) ++counted;
        }
    });

    const auto udpBefore = ReadUdpCounters();
    const auto cpuBefore = ProcessCpuUse();
    const auto probe = BuildDiscoveryProbeV1();
    const Ipv4Bytes senderIp = Ipv4::Parse(kLoopback).value_or(Ipv4()).Bytes();
    const bool probed = socket.SendTo(senderIp, sender.Port(), probe.data(), probe.size());
    const bool finished =
        probed && sender.WaitFinished(std::chrono::duration_cast<std::chrono::milliseconds>(scenario.spread) + 5s);
    // Loopback delivers during the send; the pause lets the receiver empty its buffer.
    std::this_thread::sleep_for(300ms);
    stop.Set();
    receiver.join();
    const auto cpuAfter = ProcessCpuUse();
    const auto udpAfter = ReadUdpCounters();

    result.sent = sender.Sent();
    result.kept = counted.load();
    result.sendSpanMs = sender.SpanMs();
    result.cpuMs = CpuMs(cpuBefore, cpuAfter);
    result.rcvbufErrors = udpAfter.rcvbufErrors - udpBefore.rcvbufErrors;
    result.peakKib = PeakResidentKib();
    result.ok = finished;
    return result;
}

// Each run in a process of its own, so that its peak memory is its own. The parent
// starts no thread, which keeps fork safe.
RunResult RunInChild(const std::function<RunResult()>& run) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        const RunResult result = run();
        const bool written = write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    RunResult result;
    auto* at = reinterpret_cast<char*>(&result);
    std::size_t got = 0;
    while (got < sizeof result) {
        const ssize_t n = read(fds[0], at + got, sizeof result - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof result) return {};
    return result;
}

// Several runs of one receiver: the worst run's counts, the median times, the largest peak.
struct Aggregate {
    int runs = 0;
    int failed = 0;
    RunResult worst;
    double startToDoneMs = 0, doneToTableMs = 0, doneToJsonMs = 0, cpuMs = 0, sendSpanMs = 0;
    long peakKib = 0;
    long long rcvbufErrors = 0;
    long long bestKept = 0;
};

Aggregate Combine(const std::vector<RunResult>& results) {
    Aggregate a;
    std::vector<double> startToDone, table, json, cpu, span;
    bool first = true;
    for (const auto& r : results) {
        ++a.runs;
        if (!r.ok) {
            ++a.failed;
            continue;
        }
        if (first || r.sent - r.kept > a.worst.sent - a.worst.kept) a.worst = r;
        first = false;
        a.bestKept = std::max(a.bestKept, r.kept);
        startToDone.push_back(r.startToDoneMs);
        table.push_back(r.doneToTableMs);
        json.push_back(r.doneToJsonMs);
        cpu.push_back(r.cpuMs);
        span.push_back(r.sendSpanMs);
        a.peakKib = std::max(a.peakKib, r.peakKib);
        a.rcvbufErrors = std::max(a.rcvbufErrors, r.rcvbufErrors);
    }
    a.startToDoneMs = Summarize(startToDone).median;
    a.doneToTableMs = Summarize(table).median;
    a.doneToJsonMs = Summarize(json).median;
    a.cpuMs = Summarize(cpu).median;
    a.sendSpanMs = Summarize(span).median;
    return a;
}

// What the kernel grants for a request: the request is capped at net.core.rmem_max
// and then doubled for bookkeeping, so the same code holds far fewer replies on a
// machine with the stock limit.
// What a search endpoint's socket gets for the request: asked the same way, so past
// net.core.rmem_max where the process may force it (root), and capped by it elsewhere.
int GrantedReceiveBuffer(int requested) {
    UdpSocket socket;
    return socket.Open(kLoopback, 0, requested) ? socket.ReceiveBufferBytes() : -1;
}

long RmemMax() {
    std::FILE* file = std::fopen("/proc/sys/net/core/rmem_max", "r");
    if (file == nullptr) return -1;
    long value = -1;
    if (std::fscanf(file, "%ld", &value) != 1) value = -1;
    std::fclose(file);
    return value;
}

void PrintHeader(int repeat, int receiveBufferBytes) {
    std::printf("Discovery on loopback, %d run%s per row: counts of the worst run, median times, largest peak.\n",
                repeat, repeat == 1 ? "" : "s");
    std::printf("Receive buffer: %d bytes asked, %d granted (net.core.rmem_max %ld).\n", receiveBufferBytes,
                GrantedReceiveBuffer(receiveBufferBytes), RmemMax());
    std::printf("%-18s %-8s %6s %6s %5s %6s %8s %7s %9s %9s %9s %8s %8s %7s\n", "scenario", "receiver", "sent", "kept",
                "lost", "live", "vs bare", "span", "start-", "done-", "done-", "peak", "rcvbuf", "CPU");
    std::printf("%-18s %-8s %6s %6s %5s %6s %8s %7s %9s %9s %9s %8s %8s %7s\n", "", "", "", "", "", "", "", "ms",
                "done ms", "table ms", "json ms", "MiB", "drops", "ms");
}

void PrintRow(const char* scenario, const char* receiver, const Aggregate& a, const char* versusBare) {
    if (a.failed == a.runs) {
        std::printf("%-18s %-8s failed (%d of %d runs)\n", scenario, receiver, a.failed, a.runs);
        return;
    }
    const bool searcher = std::strcmp(receiver, "searcher") == 0;
    char startToDone[32] = "-", table[32] = "-", json[32] = "-", live[32] = "-";
    if (searcher) {
        std::snprintf(live, sizeof live, "%lld", a.worst.published);
        std::snprintf(startToDone, sizeof startToDone, "%.1f", a.startToDoneMs);
        std::snprintf(table, sizeof table, "%.1f", a.doneToTableMs);
        std::snprintf(json, sizeof json, "%.1f", a.doneToJsonMs);
    }
    std::printf("%-18s %-8s %6lld %6lld %5lld %6s %8s %7.1f %9s %9s %9s %8.1f %8lld %7.1f%s\n", scenario, receiver,
                a.worst.sent, a.worst.kept, a.worst.sent - a.worst.kept, live, versusBare, a.sendSpanMs, startToDone,
                table, json, static_cast<double>(a.peakKib) / 1024.0, a.rcvbufErrors, a.cpuMs,
                a.failed > 0 ? "  (some runs failed)" : "");
}

// Which scenarios a run measures: the floods sent as fast as one thread can are not judged, and
// their spread from run to run is the point when they are measured alone.
enum class Floods { With, Without, Only };

// Every run's count, for the floods, where one lucky or unlucky run decides the row.
void PrintRunCounts(const char* receiver, const std::vector<RunResult>& runs) {
    std::printf("%-18s %-8s kept per run:", "", receiver);
    for (const RunResult& run : runs) std::printf(" %lld", run.kept);
    std::printf("\n");
}

int RunAll(int repeat, Floods floods, int receiveBufferBytes) {
    PrintHeader(repeat, receiveBufferBytes);
    bool goalsMet = true;
    bool anyFailed = false;
    for (const auto& scenario : kScenarios) {
        if (!scenario.judged && floods == Floods::Without) continue;
        if (scenario.judged && floods == Floods::Only) continue;
        std::vector<RunResult> bare, search;
        for (int k = 0; k < repeat; ++k) {
            std::fprintf(stderr, "  %s: run %d of %d\n", scenario.name, k + 1, repeat);
            bare.push_back(RunInChild([&] { return RunBare(scenario, receiveBufferBytes); }));
            search.push_back(RunInChild([&] { return RunSearcher(scenario, receiveBufferBytes); }));
        }
        const Aggregate b = Combine(bare);
        const Aggregate s = Combine(search);
        anyFailed = anyFailed || b.failed > 0 || s.failed > 0;

        // Against the best the bare socket did, so the ratio errs against the searcher.
        const double ratio = b.bestKept > 0 ? static_cast<double>(s.worst.kept) / static_cast<double>(b.bestKept) : 0;
        char versus[32];
        std::snprintf(versus, sizeof versus, "%.4f", ratio);
        PrintRow(scenario.name, "bare", b, "-");
        PrintRow(scenario.name, "searcher", s, versus);
        if (!scenario.judged && repeat > 1) {
            PrintRunCounts("bare", bare);
            PrintRunCounts("searcher", search);
        }
        if (s.worst.counted != s.worst.kept) {
            std::printf("%-18s note: the interface counts say %lld replies, the table holds %lld\n", "",
                        s.worst.counted, s.worst.kept);
        }
        if (s.worst.unique != s.worst.kept) {
            std::printf("%-18s note: %lld of %lld records not unique\n", "", s.worst.kept - s.worst.unique,
                        s.worst.kept);
        }
        if (scenario.judged) {
            bool met = ratio >= 0.999 && s.failed == 0;
            if (scenario.replies == 5000 && scenario.spread > 0us) met = met && s.worst.sent == s.worst.kept;
            goalsMet = goalsMet && met;
        }
    }
    if (floods != Floods::Only) {
        std::printf("goal (searcher keeps >= 99.9%% of bare, nothing lost at 5000 over 500 ms): %s\n",
                    goalsMet ? "met" : "NOT met");
    }
    return anyFailed ? 1 : 0;
}

// Between searches the endpoints stay open with their receive threads waiting; that
// wait has to cost nothing.
int RunIdle(int seconds) {
    const Scenario& scenario = kScenarios[0];
    PacedSender sender(FleetReplies(scenario.replies), scenario.spread);
    if (!sender.Start()) return 1;
    DeviceSearcher searcher(LoopbackSearch(sender.Port(), EndpointOptions{}.receiveBufferBytes));
    const auto start = SteadyClock::now();
    if (searcher.Start() != Searching || !searcher.WaitDone(start + 10s)) {
        std::fprintf(stderr, "search failed\n");
        return 1;
    }
    sender.Stop();
    std::this_thread::sleep_for(100ms);

    const int threads = ThreadCount();
    const auto before = ProcessCpuUse();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = ProcessCpuUse();

    std::printf("search found %d records through %d open endpoint(s); %d threads alive while idle\n",
                static_cast<int>(searcher.Records().size()), static_cast<int>(searcher.Endpoints().size()), threads);
    std::printf(
        "idle %d s: CPU %.3f ms (user %.3f, system %.3f), context switches %ld voluntary, %ld involuntary\n", seconds,
        CpuMs(before, after), std::chrono::duration<double, std::milli>(after.user - before.user).count(),
        std::chrono::duration<double, std::milli>(after.system - before.system).count(),
        after.voluntarySwitches - before.voluntarySwitches, after.involuntarySwitches - before.involuntarySwitches);
    std::printf("idle_cpu_ms=%.3f idle_voluntary_switches=%ld\n", CpuMs(before, after),
                after.voluntarySwitches - before.voluntarySwitches);
    return 0;
}

// A link that loses datagrams: how many of a fleet each search finds, with the searcher's
// rounds and with one, and what the search puts on the wire.
struct LossyRow {
    int searches = 0;
    long long found = 0;  // recorders listed, over every search
    long long fewest = -1;
    long long probes = 0, replies = 0, probesLost = 0, repliesLost = 0;
};

LossyRow RunLossyRow(const std::vector<std::vector<std::uint8_t>>& replies, double rate, int rounds, int searches) {
    LossyRow row;
    for (int k = 0; k < searches; ++k) {
        PacedSender sender(replies, 100ms);
        sender.SetLoss(rate, static_cast<std::uint32_t>(7919 * k + rounds));
        if (!sender.Start()) return row;
        SearchOptions options = LoopbackSearch(sender.Port(), EndpointOptions{}.receiveBufferBytes);
        options.duration = 1500ms;
        options.rounds = rounds;
        DeviceSearcher searcher(options);
        const auto start = SteadyClock::now();
        if (searcher.Start() != Searching || !searcher.WaitDone(start + 10s)) return row;
        sender.Stop();
        long long found = 0;
        for (const auto& record : searcher.Records()) found += record.isUnique;
        for (const auto& report : searcher.InterfaceReports()) row.probes += static_cast<long long>(report.probesSent);
        ++row.searches;
        row.found += found;
        row.fewest = row.fewest < 0 ? found : std::min(row.fewest, found);
        // What the recorders sent, whether or not the link delivered it.
        row.replies += sender.Sent() + sender.RepliesLost();
        row.probesLost += sender.ProbesLost();
        row.repliesLost += sender.RepliesLost();
    }
    return row;
}

// Bytes of a datagram on Ethernet: the UDP payload and 42 bytes of Ethernet, IPv4 and UDP
// headers (preamble and gap left out).
constexpr double kFrameOverhead = 42;

int RunLossy(int recorders, int searches) {
    const auto replies = FleetReplies(recorders);
    double replyPayload = 0;
    for (const auto& reply : replies) replyPayload += static_cast<double>(reply.size());
    replyPayload /= static_cast<double>(replies.size());
    const double probePayload = (kHeaderSize + (kHeaderSize + kTimeBlockSize)) / 2.0;
    std::printf("Search through a lossy link on loopback: %d recorders of alternating versions, each answering every\n"
                "probe of its version over 100 ms; %d searches of 1500 ms per row; the same share lost each way.\n",
                recorders, searches);
    std::printf("%-6s %-6s %10s %8s %11s %11s %12s %12s\n", "loss", "rounds", "found per", "fewest", "probes per",
                "replies per", "on the wire", "lost per");
    std::printf("%-6s %-6s %10s %8s %11s %11s %12s %12s\n", "each", "", "search", "", "search", "search",
                "MB/search", "search");
    bool goalMet = true;
    for (const double rate : {0.05, 0.10}) {
        for (const int rounds : {1, kSearchRounds}) {
            std::fprintf(stderr, "  %.0f %% loss, %d round(s)\n", rate * 100, rounds);
            const LossyRow row = RunLossyRow(replies, rate, rounds, searches);
            if (row.searches != searches) {
                std::printf("%5.0f%% %-6d failed\n", rate * 100, rounds);
                return 1;
            }
            const double n = row.searches;
            const double found = static_cast<double>(row.found) / (n * recorders);
            const double bytes = (static_cast<double>(row.probes) * (probePayload + kFrameOverhead) +
                                  static_cast<double>(row.replies) * (replyPayload + kFrameOverhead)) /
                                 n;
            std::printf("%5.0f%% %-6d %10.5f %8lld %11.1f %11.1f %12.2f %5.1f+%-6.1f\n", rate * 100, rounds, found,
                        row.fewest, static_cast<double>(row.probes) / n, static_cast<double>(row.replies) / n,
                        bytes / 1e6, static_cast<double>(row.probesLost) / n, static_cast<double>(row.repliesLost) / n);
            if (rounds == kSearchRounds && rate == 0.10) goalMet = found >= 0.995;
        }
    }
    std::printf("goal (found per search >= 0.995 at 10 %% loss each way): %s\n", goalMet ? "met" : "NOT met");
    return 0;
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--repeat N] [--no-flood | --flood-only] [--rcvbuf BYTES]\n"
                 "           receive figures of every scenario (--flood-only: of the floods sent\n"
                 "           as fast as one thread can, with each run's count); --rcvbuf replaces the searcher's\n"
                 "           receive buffer request (4 MiB) for the searcher and the bare socket\n"
                 "       %s --idle SECONDS              CPU used between searches\n"
                 "       %s --lossy [--repeat N]        found per search through a link that loses 5 %% and 10 %%\n"
                 "           each way, rounds against one, N searches per row (default 10)\n",
                 program, program, program);
    return 2;
}

}  // namespace
}  // namespace vexor::bench

int main(int argc, char** argv) {
    int repeat = 1;
    int idleSeconds = -1;
    bool lossy = false;
    auto floods = vexor::bench::Floods::With;
    int receiveBufferBytes = vexor::EndpointOptions{}.receiveBufferBytes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (arg == "--idle" && i + 1 < argc) {
            idleSeconds = std::atoi(argv[++i]);
        } else if (arg == "--rcvbuf" && i + 1 < argc) {
            receiveBufferBytes = std::atoi(argv[++i]);
        } else if (arg == "--lossy") {
            lossy = true;
        } else if (arg == "--no-flood") {
            floods = vexor::bench::Floods::Without;
        } else if (arg == "--flood-only") {
            floods = vexor::bench::Floods::Only;
        } else {
            return vexor::bench::Usage(argv[0]);
        }
    }
    if (repeat < 1 || repeat > 50 || idleSeconds > 600 || receiveBufferBytes < 1) return vexor::bench::Usage(argv[0]);
    if (idleSeconds >= 0) return vexor::bench::RunIdle(idleSeconds);
    if (lossy) return vexor::bench::RunLossy(5000, repeat > 1 ? repeat : 10);
    return vexor::bench::RunAll(repeat, floods, receiveBufferBytes);
}
