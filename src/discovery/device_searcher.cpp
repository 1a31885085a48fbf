#include "discovery/device_searcher.h"

#include "discovery/accessors.h"

#include <algorithm>
#include <chrono>
#include <span>

namespace vexor {
namespace {

std::uint64_t MacKey(const std::uint8_t* mac) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 6; ++i) key = (key << 8) | mac[i];
    return key;
}

std::uint64_t MacKey(const DeviceRecord& record) {
    return MacKey(record.info.data() + info::kMacAddress);
}

// Where the description starts in a queued reply (its version byte first).
std::size_t QueuedInfoOffset(int version) {
    return 1 + kHeaderSize + (version == 3 ? kTimeBlockSize : 0);
}

}  // namespace

DeviceSearcher::DeviceSearcher(SearchOptions options) : options_(std::move(options)) {}

DeviceSearcher::~DeviceSearcher() {
    CancelRounds();
    timer_.Cancel();
    CloseEndpoints();
    queues_.clear();
}

int DeviceSearcher::Start() {
    // An earlier search's timer that has not fired yet must not drain the queues
    // that are about to be replaced; cancelling waits for a drain in progress.
    timer_.Cancel();
    CancelRounds();
    roundsStopped_ = false;
    accepting_ = false;

    const auto probeV1 = BuildDiscoveryProbeV1();
    const auto probeV3 = BuildDiscoveryProbeV3(static_cast<std::uint32_t>(options_.clock()));
    OpenEndpoints();

    {
        // The endpoints of the last search are closed: nothing publishes now.
        std::lock_guard guard(liveLock_);
        published_.clear();
    }

    accepting_ = true;
    SetState(Searching);
    for (std::size_t k = 0; k < endpoints_.size(); ++k) {
        if (!SendProbe(k, probeV1.data(), probeV1.size()) || !SendProbe(k, probeV3.data(), probeV3.size())) {
            accepting_ = false;
            SetState(Idle);
            break;
        }
    }
    if (State() == Searching) {
        const auto duration = std::max(options_.duration, std::chrono::milliseconds(0));
        for (int round = 1; round < std::min(options_.rounds, kRoundSpacing); ++round) {
            roundTimers_[static_cast<std::size_t>(round - 1)].Start(duration * round / kRoundSpacing,
                                                                    [this] { SendLaterRound(); });
        }
        timer_.Start(duration, [this] { OnSearchTimer(); });
    }
    return State();
}

void DeviceSearcher::CancelRounds() {
    for (auto& round : roundTimers_) round.Cancel();
}

void DeviceSearcher::StopRounds() {
    roundsStopped_ = true;
    CancelRounds();
}

// Runs on a round's timer. A card that stops taking datagrams after the first round
// keeps listening: its report stays as the first round left it, with the probes that
// did go out counted.
void DeviceSearcher::SendLaterRound() {
    if (State() != Searching || !accepting_ || roundsStopped_) return;
    const auto probeV1 = BuildDiscoveryProbeV1();
    const auto probeV3 = BuildDiscoveryProbeV3(static_cast<std::uint32_t>(options_.clock()));
    for (std::size_t k = 0; k < endpoints_.size(); ++k) {
        const std::span<const std::uint8_t> probes[] = {probeV1, probeV3};
        for (const auto probe : probes) {
            if (endpoints_[k]->SendTo(options_.target, probe.data(), probe.size())) {
                counters_[k].probesSent.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
}

void DeviceSearcher::SetState(SearchState next) {
    {
        std::lock_guard guard(doneLock_);
        state_.store(next, std::memory_order_release);
    }
    doneChanged_.notify_all();
}

bool DeviceSearcher::WaitDone(std::chrono::steady_clock::time_point deadline,
                              const std::function<bool()>& cancelled) const {
    // Nothing wakes the wait when `cancelled` turns true, so it is asked this often.
    constexpr auto kCancelCheck = std::chrono::milliseconds(50);
    std::unique_lock lock(doneLock_);
    for (;;) {
        if (State() == Done) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        if (!cancelled) {
            doneChanged_.wait_until(lock, deadline);
            continue;
        }
        // The caller's function may take its own locks; it runs without ours.
        lock.unlock();
        const bool stop = cancelled();
        lock.lock();
        if (stop) return State() == Done;
        doneChanged_.wait_until(lock, std::min(deadline, now + kCancelCheck));
    }
}

std::vector<DeviceRecord> DeviceSearcher::Records() const {
    std::lock_guard guard(doneLock_);
    return records_;
}

std::optional<DeviceRecord> DeviceSearcher::RecordByMac(const std::string& macText) const {
    std::lock_guard guard(doneLock_);
    const int i = vexor::FindIndexByMac(records_, macText);
    if (i < 0) return std::nullopt;
    return records_[static_cast<std::size_t>(i)];
}

std::vector<EndpointAddress> DeviceSearcher::Endpoints() const {
    std::vector<EndpointAddress> open;
    for (const auto& endpoint : endpoints_) open.push_back({endpoint->localAddress(), endpoint->LocalPort()});
    return open;
}

bool DeviceSearcher::SendProbe(std::size_t k, const std::uint8_t* bytes, std::size_t count) {
    if (endpoints_[k]->SendTo(options_.target, bytes, count)) {
        counters_[k].probesSent.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    plan_[planOfEndpoint_[k]].SetError(FailedStep::Send, endpoints_[k]->LastError());
    return false;
}

int DeviceSearcher::OpenEndpoints() {
    CloseEndpoints();
    queues_.clear();

    plan_ = PlanInterfaces(options_.interfaces);
    planOfEndpoint_.clear();
    std::vector<std::string> addresses;
    for (std::size_t p = 0; p < plan_.size(); ++p) {
        if (!plan_[p].searched) continue;
        plan_[p].endpointIndex = static_cast<int>(addresses.size());
        planOfEndpoint_.push_back(p);
        addresses.push_back(plan_[p].address);
    }

    std::vector<std::unique_ptr<CDataQueue>> newQueues;
    for (std::size_t k = 0; k < addresses.size(); ++k) newQueues.push_back(std::make_unique<CDataQueue>());
    queues_ = std::move(newQueues);
    counters_ = std::make_unique<Counters[]>(addresses.size());

    EndpointOptions endpointOptions;
    endpointOptions.destinationPort = options_.port;
    endpointOptions.receiveBufferBytes = options_.receiveBufferBytes;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        endpoints_.push_back(
            std::make_unique<UdpEndpoint>(static_cast<int>(k), &DeviceSearcher::OnDatagram, this, endpointOptions));
        auto& report = plan_[planOfEndpoint_[k]];
        if (!endpoints_.back()->Open(addresses[k])) {
            report.SetError(FailedStep::Bind, endpoints_.back()->LastError());
            CloseEndpoints();
            queues_.clear();
            return 0;
        }
        report.listen = endpoints_.back()->BoundToDevice() ? ListenMode::Device : ListenMode::Address;
    }
    return static_cast<int>(endpoints_.size());
}

void DeviceSearcher::CloseEndpoints() {
    for (auto& endpoint : endpoints_) endpoint->Close();
    endpoints_.clear();
}

void DeviceSearcher::OnDatagram(UdpEndpoint& endpoint, void* user, const SocketAddress&, const std::uint8_t* bytes,
                                std::size_t count) {
    auto* searcher = static_cast<DeviceSearcher*>(user);
    if (searcher->State() != Searching || !searcher->accepting_) return;
    const auto k = static_cast<std::size_t>(endpoint.index);
    if (k >= searcher->queues_.size()) return;
    Counters& counters = searcher->counters_[k];
    const int version = ReplyVersionForLength(count);
    if (version == 0) {
        counters.ignored.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    (version == 1 ? counters.repliesV1 : counters.repliesV3).fetch_add(1, std::memory_order_relaxed);
    auto reply = MakeQueuedReply(version, bytes, count);
    if (searcher->options_.onReply) searcher->Publish(endpoint, reply);
    searcher->queues_[k]->Push(std::move(reply));
}

void DeviceSearcher::Publish(const UdpEndpoint& endpoint, const CDataQueue::Buffer& reply) {
    const int version = reply[0];
    const std::uint64_t mac = MacKey(reply.data() + QueuedInfoOffset(version) + info::kMacAddress);
    std::lock_guard guard(liveLock_);
    if (!accepting_) return;
    const auto [seen, isNew] = published_.try_emplace(mac, version);
    if (!isNew) {
        if (seen->second != 1 || version != 3) return;
        seen->second = 3;
    }
    LiveReply live;
    FillRecord(live.record, reply, endpoint.index, static_cast<std::uint32_t>(options_.clock()));
    live.record.isUnique = 1;
    live.localAddress = endpoint.localAddress();
    options_.onReply(live);
}

void DeviceSearcher::OnSearchTimer() {
    timer_.Cancel();
    // A round still pending (a search time shorter than the schedule's steps) is not sent.
    CancelRounds();
    accepting_ = false;
    {
        // Waits for a publication in progress; every later one sees `accepting_` cleared.
        std::lock_guard guard(liveLock_);
    }
    for (std::size_t k = 0; k < endpoints_.size(); ++k) {
        counters_[k].truncated.store(endpoints_[k]->TruncatedCount(), std::memory_order_relaxed);
        counters_[k].overflows.store(endpoints_[k]->OverflowCount(), std::memory_order_relaxed);
    }
    DrainQueues();
    SetState(Done);
    if (options_.onDone) options_.onDone();
}

std::vector<InterfaceReport> DeviceSearcher::InterfaceReports() const {
    auto reports = plan_;
    const bool searchOver = State() == Done;
    for (auto& report : reports) {
        if (report.endpointIndex < 0) continue;
        const auto k = static_cast<std::size_t>(report.endpointIndex);
        // A search whose endpoints could not all be opened has none left, and no counts.
        if (k >= queues_.size()) continue;
        const Counters& counters = counters_[k];
        report.probesSent = counters.probesSent.load(std::memory_order_relaxed);
        report.repliesV1 = counters.repliesV1.load(std::memory_order_relaxed);
        report.repliesV3 = counters.repliesV3.load(std::memory_order_relaxed);
        report.ignored = counters.ignored.load(std::memory_order_relaxed);
        // Until the search time is up the endpoints' own counts are read as they grow.
        const bool live = !searchOver && k < endpoints_.size();
        report.ignored += live ? endpoints_[k]->TruncatedCount() : counters.truncated.load(std::memory_order_relaxed);
        report.overflows = live ? endpoints_[k]->OverflowCount() : counters.overflows.load(std::memory_order_relaxed);
    }
    return reports;
}

void DeviceSearcher::DrainQueues() {
    std::vector<DeviceRecord> table;
    std::size_t waiting = 0;
    for (const auto& queue : queues_) waiting += queue->Size();
    table.reserve(waiting);
    seenMacs_.clear();
    seenMacs_.reserve(waiting);
    storedReplies_.clear();
    storedReplies_.reserve(waiting);
    for (std::size_t i = 0; i < queues_.size(); ++i) {
        while (auto reply = queues_[i]->Pop()) StoreReply(table, *reply, static_cast<int>(i));
    }
    // Built aside, so that Records() never sees half a table.
    std::lock_guard guard(doneLock_);
    records_ = std::move(table);
}

void DeviceSearcher::StoreReply(std::vector<DeviceRecord>& table, const CDataQueue::Buffer& reply, int k) {
    const int version = reply[0];
    const std::uint64_t mac = MacKey(reply.data() + QueuedInfoOffset(version) + info::kMacAddress);
    // 48 bits of address, one of version, the rest the endpoint: the table holds what one
    // round that lost nothing would have left, whichever rounds' replies came through.
    const std::uint64_t replyKey = mac | (std::uint64_t{version == 3} << 48) | (static_cast<std::uint64_t>(k) << 49);
    if (!storedReplies_.insert(replyKey).second) return;
    const int n = static_cast<int>(table.size());
    DeviceRecord& record = table.emplace_back();
    FillRecord(record, reply, k, static_cast<std::uint32_t>(options_.clock()));
    // `seenMacs_` holds the hardware addresses of records 0..n-1, so the test stays linear
    // in the number of replies even for thousands of recorders.
    const auto [seen, isNew] = seenMacs_.try_emplace(MacKey(record), n);
    record.isUnique = isNew ? 1 : 0;
    if (isNew) return;
    // A recorder that answers both probes stands in the table by its version-3 reply:
    // version 1 would send its credentials in clear.
    DeviceRecord& standing = table[static_cast<std::size_t>(seen->second)];
    if (standing.protocolVersion == 1 && record.protocolVersion == 3) {
        standing.isUnique = 0;
        record.isUnique = 1;
        seen->second = n;
    }
}

int DeviceSearcher::FindIndexByMac(const std::string& macText) const {
    std::lock_guard guard(doneLock_);
    return vexor::FindIndexByMac(records_, macText);
}

int DeviceSearcher::GetProtocolVersionByMac(const std::string& macText) const {
    const auto record = RecordByMac(macText);
    return record ? record->protocolVersion : 0;
}

std::int32_t DeviceSearcher::GetClockDeltaByMac(const std::string& macText) const {
    const auto record = RecordByMac(macText);
    return record ? record->clockDelta : 0;
}

int DeviceSearcher::FindInterfaceByIp(const std::string& ipText) const {
    std::lock_guard guard(doneLock_);
    return vexor::FindInterfaceByIp(records_, ipText);
}

}  // namespace vexor
