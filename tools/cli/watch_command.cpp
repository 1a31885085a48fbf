#include "commands.h"

#include "cli_system.h"
#include "device_output.h"
#include "interface_output.h"
#include "stop_signals.h"
#include "platform/utc_time.h"
#include "workflow/site_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vexor::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;
using SystemClockPoint = std::chrono::system_clock::time_point;
using namespace std::chrono_literals;

// Carries the replies a search publishes on its receive threads, and the stop
// request of a signal, to the thread that prints.
class ReplyInbox {
public:
    void Push(const LiveReply& reply) {
        {
            std::lock_guard guard(lock_);
            replies_.push_back(reply);
        }
        signal_.notify_one();
    }

    void Stop() {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
        }
        signal_.notify_one();
    }

    // The searcher's onDone: every reply of the search has been pushed by then.
    void SearchDone() {
        {
            std::lock_guard guard(lock_);
            searchDone_ = true;
        }
        signal_.notify_one();
    }

    void SearchStarts() {
        std::lock_guard guard(lock_);
        searchDone_ = false;
    }

    // Waits until a reply is there, the search has ended, a stop was asked for or `until`
    // has come; moves the replies into `out` and says in `searchDone` whether they are the
    // search's last. True once a stop was asked for.
    bool Take(std::vector<LiveReply>& out, bool& searchDone, SteadyClock::time_point until) {
        std::unique_lock lock(lock_);
        signal_.wait_until(lock, until, [this] { return stopped_ || searchDone_ || !replies_.empty(); });
        out.swap(replies_);
        searchDone = searchDone_;
        return stopped_;
    }

    // Waits for a stop until `until`; true when one was asked for.
    bool WaitForStop(SteadyClock::time_point until) {
        std::unique_lock lock(lock_);
        return signal_.wait_until(lock, until, [this] { return stopped_; });
    }

private:
    std::mutex lock_;
    std::condition_variable signal_;
    std::vector<LiveReply> replies_;
    bool stopped_ = false;
    bool searchDone_ = false;
};

std::string IsoTimeUtc(SystemClockPoint at) {
    return IsoUtcText(at);
}

// "2026-12-16T07:50:26Z": UTC like the journal and the site record, so that a line can be
// matched with them and given to `journal --since` as it is.
std::string LineTime(SystemClockPoint at) {
    return IsoUtcText(at, false);
}

std::string Quoted(const std::string& name) {
    // Appended piece by piece: GCC 12 at -O3 takes "..." + std::string&& for an
    // overlapping copy (-Wrestrict) and the build treats warnings as errors.
    std::string quoted = "\"";
    quoted += PrintableText(name);
    quoted += '"';
    return quoted;
}

// "ip 192.168.1.10 -> 192.168.1.51, webPort 80 -> 8080": the fields that differ, by
// the names of the JSON output.
std::string Differences(const DeviceRow& before, const DeviceRow& now) {
    const nlohmann::json a = RowJson(before);
    const nlohmann::json b = RowJson(now);
    std::string text;
    for (const auto& [key, value] : b.items()) {
        // The name says it; its bytes are for programs (--format jsonl).
        if (key == "nameHex" || a.at(key) == value) continue;
        const auto show = [](const nlohmann::json& v) {
            return v.is_string() ? PrintableText(v.get<std::string>()) : v.dump();
        };
        text += (text.empty() ? "" : ", ") + key + " " + show(a.at(key)) + " -> " + show(value);
    }
    return text;
}

// Writes each batch of event lines straight to standard output, so that a reader sees
// an event the moment it happens and a write that fails says why.
class EventPrinter {
public:
    explicit EventPrinter(bool jsonLines) : jsonLines_(jsonLines) {}

    void Print(const SiteEvent& event) {
        const auto at = std::chrono::system_clock::now();
        const char* name = SiteEventName(event.kind);
        if (jsonLines_) {
            // Written by hand to keep the keys in the order people read them.
            const auto dump = [](const DeviceRow& row) {
                return RowJson(row).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            };
            lines_ << "{\"event\":\"" << name << "\",\"at\":\"" << IsoTimeUtc(at)
                   << "\",\"device\":" << dump(event.device);
            // A change says what it changed from, so that a reader needs no memory of its own.
            if (event.kind == SiteEvent::Kind::Changed) lines_ << ",\"before\":" << dump(event.before);
            lines_ << "}\n";
            return;
        }
        const DeviceRow& d = event.device;
        lines_ << LineTime(at) << "  " << name << std::string(10 - std::char_traits<char>::length(name), ' ') << d.mac
               << "  " << Quoted(d.name) << "  ";
        switch (event.kind) {
            case SiteEvent::Kind::Appeared:
                lines_ << PrintableText(d.model) << "  " << d.ip << "/" << d.netmask << "  gateway " << d.gateway
                       << "  " << ModeWords(d.mode) << "  web " << d.webPort << "  v" << d.protocolVersion << "  via "
                       << d.localAddress;
                break;
            case SiteEvent::Kind::Changed:
                lines_ << Differences(event.before, d);
                break;
            case SiteEvent::Kind::Gone:
                lines_ << d.ip;
                break;
        }
        lines_ << '\n';
    }

    // False when the lines could not be written; error() then says why.
    bool Flush() {
        const std::string text = lines_.str();
        lines_.str({});
        error_ = WriteStandardOutput(text);
        return error_ == 0;
    }

    int error() const { return error_; }

private:
    bool jsonLines_;
    std::ostringstream lines_;
    int error_ = 0;
};


// How often a wait looks for a reader that went away.
constexpr auto kReaderCheck = 200ms;

SteadyClock::time_point NextCheck(SteadyClock::time_point until) {
    return std::min(until, SteadyClock::now() + kReaderCheck);
}

bool NothingSearched(const std::vector<InterfaceReport>& reports) {
    return std::none_of(reports.begin(), reports.end(), [](const InterfaceReport& r) { return r.searched; });
}

int OutputFailed(int error) {
    std::cerr << "vexor-cli: cannot write the output: " << std::strerror(error) << "\n";
    return kOutputFailed;  // as main's output check: the events may have happened, their report was lost
}

}  // namespace

int RunWatchCommand(CliContext& context, const WatchArgs& args) {
    // A reader that goes away is an output that cannot be written (exit 1), not a
    // signal that ends the program without a word.
    IgnoreBrokenPipeSignal();
    ReplyInbox inbox;
    StopSignalWaiter stopWaiter([&inbox](int) { inbox.Stop(); });
    SearchOptions options = context.searchOptions;
    options.onReply = [&inbox](const LiveReply& reply) { inbox.Push(reply); };
    options.onDone = [&inbox] { inbox.SearchDone(); };
    // Declared after the inbox: it ends, and with it every publication, first.
    DeviceSearcher searcher(options);
    // A recorder counts as gone after kSearchesMissedToGone searches in a row without it, as in
    // the window, so that one lost broadcast is not a departure.
    SiteModel watch;
    EventPrinter printer(args.format == "jsonl");
    const auto interval =
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(args.interval));

    bool stopped = false;
    bool noInterface = false;
    std::vector<LiveReply> batch;
    for (bool first = true; !stopped; first = false) {
        const auto searchStart = SteadyClock::now();
        inbox.SearchStarts();
        const bool started = searcher.Start() == Searching;
        // A watch that cannot search anywhere would wait for nothing, forever; later
        // searches may fail while a card is out and come back when it is in again.
        if (first && (!started || NothingSearched(searcher.InterfaceReports()))) {
            const auto reports = searcher.InterfaceReports();
            std::cerr << "vexor-cli: Check network Failed! Nothing can be watched:\n";
            if (NothingSearched(reports)) PrintUnsearchedInterfaces(std::cerr, reports);
            PrintInterfaceErrors(std::cerr, reports);
            return kCheckNetwork;
        }
        // Every card gone (a USB adapter pulled, a cable out): the recorders did not leave, this
        // machine did. Said once; the watch keeps waiting, as a monitor would, and carries on
        // when a card comes back, without calling anyone gone meanwhile.
        const bool nothingSearched = started && NothingSearched(searcher.InterfaceReports());
        if (nothingSearched != noInterface) {
            noInterface = nothingSearched;
            std::cerr << (noInterface ? "vexor-cli: no interface is left to search; the recorders are not called gone, "
                                        "and the watch waits for an interface to come back (Ctrl-C ends it)\n"
                                      : "vexor-cli: an interface is back; searching again\n");
            if (noInterface) PrintUnsearchedInterfaces(std::cerr, searcher.InterfaceReports());
        }
        if (!started) {
            std::cerr << "vexor-cli: Check network Failed!\n";
            PrintInterfaceErrors(std::cerr, searcher.InterfaceReports());
        } else if (nothingSearched) {
            // Its end only: no reply can come through no interface.
            for (bool searchDone = false; !stopped && !searchDone;) {
                stopped = inbox.Take(batch, searchDone, NextCheck(SteadyClock::time_point::max()));
                batch.clear();
                if (StandardOutputReaderGone()) return OutputFailed(EPIPE);
            }
            if (stopped) break;
        } else {
            for (bool searchDone = false;;) {
                stopped = inbox.Take(batch, searchDone, NextCheck(SteadyClock::time_point::max()));
                for (const auto& reply : batch) {
                    if (!IsListedModel(reply.view.model, args.all)) continue;
                    if (auto event = watch.OnReply(reply.view)) printer.Print(*event);
                }
                batch.clear();
                if (!printer.Flush()) return OutputFailed(printer.error());
                if (StandardOutputReaderGone()) return OutputFailed(EPIPE);
                if (stopped || searchDone) break;
            }
            if (stopped) break;
            for (const auto& event : watch.OnSearchDone(ListedRows(searcher, args.all))) printer.Print(event);
            if (!printer.Flush()) return OutputFailed(printer.error());
        }
        const auto next = searchStart + interval;
        while (!stopped && SteadyClock::now() < next) {
            stopped = inbox.WaitForStop(NextCheck(next));
            if (StandardOutputReaderGone()) return OutputFailed(EPIPE);
        }
    }
    return kOk;
}

}  // namespace vexor::cli
