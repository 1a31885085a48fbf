#include "discovery/device_searcher.h"

#include "discovery/accessors.h"

#include <algorithm>
#include <chrono>
#include <span>

namespace vexor {

DeviceSearcher::DeviceSearcher(SearchOptions options) : options_(std::move(options)) {}

DeviceSearcher::~DeviceSearcher() {
    CancelRounds();
    timer_.Cancel();
    CloseEndpoints();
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
        // The endpoints of the last search are closed: nothing takes a reply now.
        std::lock_guard guard(tableLock_);
        table_.Reset(endpoints_.size());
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

std::vector<DeviceView> DeviceSearcher::Views() const {
    std::lock_guard guard(doneLock_);
    std::vector<DeviceView> views;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].isUnique == 0) continue;
        if (!views_[i]) views_[i] = ViewOf(records_[i]);
        views.push_back(*views_[i]);
    }
    return views;
}

DeviceView DeviceSearcher::ViewOf(const DeviceRecord& record) const {
    const auto k = static_cast<std::size_t>(record.interfaceIndex);
    const bool known = k < places_.size();
    DeviceView view = ViewOfRecord(record, known ? places_[k].first : std::string(), options_.charset);
    if (known) view.localInterface = places_[k].second;
    return view;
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

    plan_ = PlanInterfaces(options_.interfaces);
    planOfEndpoint_.clear();
    std::vector<std::string> addresses;
    for (std::size_t p = 0; p < plan_.size(); ++p) {
        if (!plan_[p].searched) continue;
        plan_[p].endpointIndex = static_cast<int>(addresses.size());
        planOfEndpoint_.push_back(p);
        addresses.push_back(plan_[p].address);
    }

    places_.clear();
    for (const std::size_t p : planOfEndpoint_) places_.emplace_back(plan_[p].address, plan_[p].name);
    counters_ = std::make_unique<Counters[]>(addresses.size());
    counterCount_ = addresses.size();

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
            counterCount_ = 0;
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
    if (k >= searcher->counterCount_) return;
    Counters& counters = searcher->counters_[k];
    auto record = ParseReply(bytes, count, endpoint.index, static_cast<std::uint32_t>(searcher->options_.clock()));
    if (!record) {
        counters.ignored.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    (record->protocolVersion == 1 ? counters.repliesV1 : counters.repliesV3).fetch_add(1, std::memory_order_relaxed);
    searcher->Take(std::move(*record));
}

// On a receive thread: the reply goes into the table, and is published when it stands for its
// recorder from now on.
void DeviceSearcher::Take(DeviceRecord record) {
    std::lock_guard guard(tableLock_);
    if (!accepting_) return;
    if (table_.Add(record) != ReplyTable::Added::Stands || !options_.onReply) return;
    LiveReply live{record, ViewOf(record)};
    live.record.isUnique = 1;
    options_.onReply(live);
    // The publication only reads it: the table keeps this view itself, not a copy.
    table_.KeepView(std::move(live.view));
}

void DeviceSearcher::OnSearchTimer() {
    timer_.Cancel();
    // A round still pending (a search time shorter than the schedule's steps) is not sent.
    CancelRounds();
    accepting_ = false;
    for (std::size_t k = 0; k < endpoints_.size(); ++k) {
        counters_[k].truncated.store(endpoints_[k]->TruncatedCount(), std::memory_order_relaxed);
        counters_[k].overflows.store(endpoints_[k]->OverflowCount(), std::memory_order_relaxed);
    }
    TakeTable();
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
        if (k >= counterCount_) continue;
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

void DeviceSearcher::TakeTable() {
    std::vector<DeviceRecord> records;
    std::vector<std::optional<DeviceView>> views;
    {
        // Waits for a reply being taken; every later one sees `accepting_` cleared.
        std::lock_guard guard(tableLock_);
        table_.Take(records, views);
    }
    // Swapped in whole, so that Records() never sees half a table.
    std::lock_guard guard(doneLock_);
    records_ = std::move(records);
    views_ = std::move(views);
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
