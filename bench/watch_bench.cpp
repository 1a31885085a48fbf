// How soon a recorder's reply becomes something people see: from the moment a reply
// is handed to the loopback socket to the searcher's publication of it (in this
// process), and to the `appeared` line of `vexor-cli watch` read from its output
// pipe (the real program, in a process of its own). Loopback only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "paced_sender.h"
#include "reply_fleet.h"
#include "process_stats.h"

namespace vexor::bench {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Serves both as the search target and as the one interface, in this process and on the vexor-cli
// command line, so that probes and replies stay on this machine.
constexpr const char* kLoopback = "127.0.0.1";

// The searcher's own part: each publication stamped as the hook is called.
LatencyRun RunHook(const ReplyFleet& fleet, std::chrono::microseconds spread) {
    LatencyRun run;
    PacedSender sender(fleet.replies, spread);
    if (!sender.Start()) return run;
    // The hook keeps references to the mutex and the vector. The searcher is declared after them
    // and so destroyed before them.
    std::mutex lock;
    std::vector<std::pair<std::string, SteadyClock::time_point>> seen;
    seen.reserve(fleet.replies.size());
    SearchOptions options;
    options.port = sender.Port();
    options.target = kLoopback;
    options.interfaces = std::vector<std::string>{kLoopback};
    options.onReply = [&](const LiveReply& reply) {
        // The time is taken before the lock, so that waiting for the mutex and formatting the MAC
        // add nothing to the latency.
        const auto now = SteadyClock::now();
        std::lock_guard guard(lock);
        seen.emplace_back(FormatMac(reply.record.info.data() + info::kMacAddress), now);
    };
    DeviceSearcher searcher(options);
    if (searcher.Start() != Searching) return run;
    if (!searcher.WaitDone(SteadyClock::now() + 10s)) return run;
    if (!sender.WaitFinished(1s)) return run;
    const auto sent = sender.SendTimes();
    std::lock_guard guard(lock);
    for (const auto& [mac, at] : seen) AddLatency(run, fleet, sent, mac, at);
    run.ok = true;
    return run;
}

// The whole way: vexor-cli watch in a process of its own, its output read from a pipe.
LatencyRun RunWatch(const ReplyFleet& fleet, std::chrono::microseconds spread, const std::string& cli) {
    LatencyRun run;
    PacedSender sender(fleet.replies, spread);
    if (!sender.Start()) return run;
    int out[2];
    // With O_CLOEXEC both pipe ends vanish from the child at exec. The copy that dup2 puts on
    // standard output does not inherit the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    const std::string port = std::to_string(sender.Port());
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return run;
    // Up to exec the child makes only async-signal-safe calls, as a fork of a process with several
    // threads requires; the port text is therefore built before the fork.
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(cli.c_str(), cli.c_str(), "--interface", kLoopback, "--target", kLoopback, "--port", port.c_str(),
              "watch", "--format", "jsonl", "--all", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end of its own, read would never report end of file after the
    // child has gone.
    close(out[1]);

    const auto limit = SteadyClock::now() + 10s;
    std::vector<std::pair<std::string, SteadyClock::time_point>> seen;
    std::string pending;
    char buffer[65536];
    while (seen.size() < fleet.replies.size() && SteadyClock::now() < limit) {
        pollfd readable{out[0], POLLIN, 0};
        // The 100 ms timeout brings the loop back to its deadline even when the child prints
        // nothing.
        if (poll(&readable, 1, 100) <= 0) continue;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        // One stamp serves every line completed by this read, taken before parsing so that JSON
        // work is not counted.
        const auto now = SteadyClock::now();
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // A read can end in the middle of a line. With "A\nB\nC" pending, A and B are handled and
        // C waits for the next read. The erase stands in the loop header so that continue also
        // drops the line.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const auto line = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
            if (line.is_discarded() || line.value("event", "") != "appeared") continue;
            seen.emplace_back(line["device"].value("mac", ""), now);
        }
    }
    // The loop usually ends with the watch still running, so it is told to stop. The run counts
    // only if the program answers SIGTERM by exiting with 0; death by the signal leaves ok false.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // Closed only after the child has ended: a late write to a pipe without a reader would raise
    // SIGPIPE there and spoil its exit status.
    close(out[0]);
    if (!sender.WaitFinished(1s)) return run;
    const auto sent = sender.SendTimes();
    for (const auto& [mac, at] : seen) AddLatency(run, fleet, sent, mac, at);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) std::fprintf(stderr, "vexor-cli watch ended with status %d\n", status);
    return run;
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--devices N] [--spread-ms MS] [--repeat N] [--cli PATH]\n"
                 "       N recorders (2000) answer within MS (500) ms of the first probe; --cli is the\n"
                 "       vexor-cli to run (default: the one built with this benchmark)\n",
                 program);
    return 2;
}

}  // namespace
}  // namespace vexor::bench

int main(int argc, char** argv) {
    using namespace vexor::bench;
    int devices = 2000;
    int spreadMs = 500;
    int repeat = 3;
    std::string cli = VEXOR_CLI_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, fails the i + 1 test and falls through to the
        // usage text.
        if (arg == "--devices" && i + 1 < argc) {
            devices = std::atoi(argv[++i]);
        } else if (arg == "--spread-ms" && i + 1 < argc) {
            spreadMs = std::atoi(argv[++i]);
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (arg == "--cli" && i + 1 < argc) {
            cli = argv[++i];
        } else {
            return Usage(argv[0]);
        }
    }
    if (devices < 1 || devices > 50000 || spreadMs < 0 || repeat < 1 || repeat > 50) return Usage(argv[0]);

    const ReplyFleet fleet = MakeReplyFleet(devices);
    const auto spread = std::chrono::microseconds(std::chrono::milliseconds(spreadMs));
    std::vector<LatencyRun> hook, watch;
    for (int k = 0; k < repeat; ++k) {
        std::fprintf(stderr, "  run %d of %d\n", k + 1, repeat);
        hook.push_back(RunHook(fleet, spread));
        watch.push_back(RunWatch(fleet, spread, cli));
    }
    std::printf("%d recorders answering within %d ms on loopback, %d run%s; latencies of all runs together\n", devices,
                spreadMs, repeat, repeat == 1 ? "" : "s");
    PrintLatencyHeader();
    PrintLatencyRow("searcher publishes it (hook called)", hook, fleet.replies.size());
    PrintLatencyRow("vexor-cli watch prints it (line read)", watch, fleet.replies.size());

    std::vector<double> printed;
    bool complete = true;
    for (const auto& run : watch) {
        printed.insert(printed.end(), run.latencies.begin(), run.latencies.end());
        // One lost recorder spoils the whole result: with 2000 devices, a run with 1999 latencies
        // makes complete false. Only the watch runs are judged; the hook runs are just printed.
        complete = complete && run.ok && run.latencies.size() == fleet.replies.size();
    }
    // The exit code follows complete alone, so a median of 60 ms prints "NOT met" and still exits
    // with 0.
    const bool met = complete && Summarize(printed).median < 50.0;
    std::printf("goal (every recorder printed, median under 50 ms): %s\n", met ? "met" : "NOT met");
    return complete ? 0 : 1;
}
