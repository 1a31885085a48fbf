#pragma once

#include "discovery/device_record.h"
#include "discovery/device_view.h"
#include "discovery/interface_report.h"
#include "discovery/reply_table.h"
#include "discovery/udp_endpoint.h"
#include "platform/clock.h"
#include "platform/one_shot_timer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

enum SearchState : int { Idle = 0, Searching = 1, Done = 2 };

// A search probes this many times, round r (from 0) at r * duration / kRoundSpacing: the
// last round goes out at 1.2 s of the 3 s and its replies have 1.8 s to come in. A recorder
// speaks one version, so a round reaches it only when both its probe and its reply get
// through: at 10 % loss each way a round misses it with 0.19, five rounds with 0.00025.
inline constexpr int kSearchRounds = 5;
inline constexpr int kRoundSpacing = 10;

// A reply as a search publishes it the moment it arrives: the record the table keeps of it
// and the view the lists show of it, made once.
struct LiveReply {
    DeviceRecord record;  // as the table holds it: isUnique 1, interfaceIndex its endpoint
    DeviceView view;      // with the local address and network device of that endpoint
};

// Called on an endpoint's receive thread. Calls never overlap, and none starts once
// the search's time is up, so when State() is Done every call of that search has
// returned. Keep it short (a copy into a queue), and never call the searcher from it.
using ReplyHook = std::function<void(const LiveReply&)>;

struct SearchOptions {
    std::uint16_t port = kProtocolPort;
    std::string target = "255.255.255.255";
    // The local addresses to search through; unset means every up, broadcast-capable
    // IPv4 interface of the workstation.
    std::optional<std::vector<std::string>> interfaces;
    std::string charset = "UTF-8";
    Clock clock = SystemClock;
    int receiveBufferBytes = 16 << 20;
    // Unset: nothing is published. Set: each reply that stands for its recorder from the
    // moment it arrives (StandsBefore): its first, a version-3 reply that follows its
    // version-1 one, and one of the same version through an earlier card; the last one
    // published for a recorder is the one the finished table has.
    // Further replies of a recorder are not published.
    ReplyHook onReply;
    // How long a search listens. Recorders answer within the protocol's 3 s; simulators
    // and tests on loopback answer at once and may ask for less.
    std::chrono::milliseconds duration{3000};
    // How many times each endpoint sends its probes in one search (1 or more; at most
    // kRoundSpacing are sent). Every round costs one reply from each recorder.
    int rounds = kSearchRounds;
    // Called once for each search that reaches Done, on the timer's thread, once the
    // table is complete. Not called for a search that did not start, nor for one cut
    // short by the next Start or by the searcher's end. Keep it short (wake a waiter,
    // post an event); it must not call Start or destroy the searcher.
    std::function<void()> onDone;
};

// Where an open endpoint of a search listens.
struct EndpointAddress {
    std::string local;       // the interface's address that it was opened on
    std::uint16_t port = 0;  // its own port, where the replies come to
};

// Runs one search at a time: one endpoint per local address, both probes broadcast through
// each in a few rounds early in the search. Each reply is read once, as it arrives, into the
// table (ReplyTable), which decides whether it stands for its recorder; after
// options().duration that table is the search's. It holds one row per recorder, endpoint and
// protocol version however many rounds it answered.
class DeviceSearcher {
public:
    explicit DeviceSearcher(SearchOptions options = {});
    ~DeviceSearcher();
    DeviceSearcher(const DeviceSearcher&) = delete;
    DeviceSearcher& operator=(const DeviceSearcher&) = delete;

    int Start();
    // Sends no further round of the search in progress, for a caller that gave up on it
    // (a closed window, a stopped change): nothing more goes out. What it heard stays, and
    // it still ends at its time. Safe from any thread.
    void StopRounds();
    int OpenEndpoints();
    void CloseEndpoints();

    // The lookups of accessors.h in the table of the last search that reached Done.
    int FindIndexByMac(const std::string& macText) const;
    int GetProtocolVersionByMac(const std::string& macText) const;
    std::int32_t GetClockDeltaByMac(const std::string& macText) const;
    int FindInterfaceByIp(const std::string& ipText) const;

    SearchState State() const { return static_cast<SearchState>(state_.load(std::memory_order_acquire)); }
    const SearchOptions& options() const { return options_; }

    // Blocks until the search is Done (true), `deadline` passes or `cancelled` returns
    // true (false). `cancelled` runs on the calling thread at least every 50 ms.
    bool WaitDone(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& cancelled = {}) const;

    // The table of the last search that reached Done (empty before the first one). Safe
    // from any thread at any time: a search in progress replaces it only when it is
    // complete.
    std::vector<DeviceRecord> Records() const;
    // A copy of the record that stands for this hardware address ("aa:bb:cc:dd:ee:ff") in
    // that table.
    std::optional<DeviceRecord> RecordByMac(const std::string& macText) const;
    // The views of that table's records that stand for their hardware address, in table order:
    // the finished list every front end shows. Made once per record, or taken from the live
    // publication that made it.
    std::vector<DeviceView> Views() const;

    // What the last Start did with each interface and what came of it, in the order
    // of PlanInterfaces. Read it where the table is read: on the thread that calls
    // Start, or once State() is Done; the counts are final from Done on.
    std::vector<InterfaceReport> InterfaceReports() const;

    // The endpoints the last Start opened, by index (a record's interfaceIndex), while they are
    // open. Read them where InterfaceReports is read.
    std::vector<EndpointAddress> Endpoints() const;

private:
    static void OnDatagram(UdpEndpoint& endpoint, void* searcher, const SocketAddress& sender,
                           const std::uint8_t* bytes, std::size_t count);
    void OnSearchTimer();
    void TakeTable();
    void SetState(SearchState next);
    void Take(DeviceRecord record);
    DeviceView ViewOf(const DeviceRecord& record) const;
    bool SendProbe(std::size_t k, const std::uint8_t* bytes, std::size_t count);
    void SendLaterRound();
    void CancelRounds();

    // Per endpoint, written by its receive thread (the replies), by Start and the rounds'
    // timers (the probes) and by the timer (the endpoint's own counts, taken when the
    // search time is up).
    struct Counters {
        std::atomic<std::uint64_t> probesSent{0};
        std::atomic<std::uint64_t> repliesV1{0};
        std::atomic<std::uint64_t> repliesV3{0};
        std::atomic<std::uint64_t> ignored{0};
        std::atomic<std::uint64_t> truncated{0};
        std::atomic<std::uint64_t> overflows{0};
    };

    SearchOptions options_;
    // Written by the timer while doneLock_ is held; complete once state_ is Done.
    std::vector<DeviceRecord> records_;
    // Beside each record, its view once made; the standing ones' are made by Views() at the latest.
    mutable std::vector<std::optional<DeviceView>> views_;
    std::vector<std::unique_ptr<UdpEndpoint>> endpoints_;
    // The local address and network device of each endpoint, for the views; set before any
    // receive thread runs.
    std::vector<std::pair<std::string, std::string>> places_;
    std::atomic<int> state_{Idle};
    OneShotTimer timer_;
    // One per round after the first; each sends its round once.
    std::array<OneShotTimer, kRoundSpacing - 1> roundTimers_;
    // Set by StopRounds, cleared by Start: a round whose timer fires anyway sends nothing.
    std::atomic<bool> roundsStopped_{false};
    // Cleared when the timer fires, so replies that arrive after the search time stay out
    // of its table.
    std::atomic<bool> accepting_{false};

    std::vector<InterfaceReport> plan_;
    std::vector<std::size_t> planOfEndpoint_;
    // Replaced only while no receive thread runs, one per endpoint.
    std::unique_ptr<Counters[]> counters_;
    std::size_t counterCount_ = 0;
    // Held for each reply taken into the table (and its publication), and by the timer when
    // it takes the table, so that no reply or publication outlasts the search time.
    std::mutex tableLock_;
    ReplyTable table_;
    // Guards the change of `state_` that WaitDone waits for, and `records_` while the
    // timer replaces it; never held while a callback runs.
    mutable std::mutex doneLock_;
    mutable std::condition_variable doneChanged_;
};

}  // namespace vexor
