#include "discovery/device_searcher.h"

#include "discovery/accessors.h"
#include "platform/net_interfaces.h"

#include <chrono>
#include <ctime>

namespace vexor {
namespace {

std::uint64_t MacKey(const DeviceRecord& record) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 6; ++i) key = (key << 8) | record.info[info::kMacAddress + i];
    return key;
}

}  // namespace

std::uint64_t SystemClock() {
    return static_cast<std::uint64_t>(std::time(nullptr));
}

DeviceSearcher::DeviceSearcher(SearchOptions options) : options_(std::move(options)) {}

DeviceSearcher::~DeviceSearcher() {
    timer.Cancel();
    CloseEndpoints();
    queues.clear();
    records.clear();
    deviceCount = 0;
}

int DeviceSearcher::Start() {
    timeoutMs = 3000;
    // An earlier search's timer that has not fired yet must not drain the queues
    // that are about to be replaced; cancelling waits for a drain in progress.
    timer.Cancel();
    accepting = false;

    const auto probeV1 = BuildDiscoveryProbeV1();
    const auto probeV3 = BuildDiscoveryProbeV3(static_cast<std::uint32_t>(options_.clock()));
    OpenEndpoints();

    accepting = true;
    state.store(Searching, std::memory_order_release);
    for (auto& endpoint : endpoints) {
        if (!endpoint->SendTo(options_.target, probeV1.data(), probeV1.size()) ||
            !endpoint->SendTo(options_.target, probeV3.data(), probeV3.size())) {
            accepting = false;
            state.store(Idle, std::memory_order_release);
            break;
        }
    }
    if (state.load() == Searching) {
        timer.Start(std::chrono::milliseconds(timeoutMs), [this] { OnSearchTimer(); });
    }
    return state.load();
}

int DeviceSearcher::OpenEndpoints() {
    CloseEndpoints();
    queues.clear();

    std::vector<std::string> addresses;
    if (options_.interfaces) {
        addresses = *options_.interfaces;
    } else {
        for (const auto& netInterface : ListIpv4Interfaces()) addresses.push_back(netInterface.address);
    }

    std::vector<std::unique_ptr<CDataQueue>> newQueues;
    for (std::size_t k = 0; k < addresses.size(); ++k) newQueues.push_back(std::make_unique<CDataQueue>());
    queues = std::move(newQueues);

    EndpointOptions endpointOptions;
    endpointOptions.destinationPort = options_.port;
    endpointOptions.receiveBufferBytes = options_.receiveBufferBytes;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
        endpoints.push_back(
            std::make_unique<UdpEndpoint>(static_cast<int>(k), &DeviceSearcher::OnDatagram, this, endpointOptions));
        if (!endpoints.back()->Open(addresses[k])) {
            CloseEndpoints();
            queues.clear();
            return 0;
        }
    }
    endpointCount = static_cast<int>(endpoints.size());
    return endpointCount;
}

void DeviceSearcher::CloseEndpoints() {
    for (auto& endpoint : endpoints) endpoint->Close();
    endpoints.clear();
    endpointCount = 0;
}

void DeviceSearcher::OnDatagram(UdpEndpoint& endpoint, void* user, const SocketAddress&, const std::uint8_t* bytes,
                                std::size_t count) {
    auto* searcher = static_cast<DeviceSearcher*>(user);
    if (searcher->state.load(std::memory_order_acquire) != Searching || !searcher->accepting) return;
    const int version = ReplyVersionForLength(count);
    if (version == 0) return;
    const auto k = static_cast<std::size_t>(endpoint.index);
    if (k >= searcher->queues.size()) return;
    searcher->queues[k]->Push(MakeQueuedReply(version, bytes, count));
}

void DeviceSearcher::OnSearchTimer() {
    timer.Cancel();
    accepting = false;
    DrainQueues();
    state.store(Done, std::memory_order_release);
}

void DeviceSearcher::DrainQueues() {
    records.clear();
    deviceCount = 0;
    std::size_t waiting = 0;
    for (const auto& queue : queues) waiting += queue->Size();
    records.reserve(waiting);
    seenMacs.clear();
    seenMacs.reserve(waiting);
    for (std::size_t i = 0; i < queues.size(); ++i) {
        while (auto reply = queues[i]->Pop()) {
            records.emplace_back();
            StoreReply(deviceCount, *reply, static_cast<int>(i));
            ++deviceCount;
        }
    }
}

void DeviceSearcher::StoreReply(int n, const CDataQueue::Buffer& reply, int k) {
    DeviceRecord& record = records[static_cast<std::size_t>(n)];
    FillRecord(record, reply, k, static_cast<std::uint32_t>(options_.clock()));
    // `seenMacs` holds the hardware addresses of records 0..n-1, so the test stays linear
    // in the number of replies even for thousands of recorders.
    const auto [seen, isNew] = seenMacs.try_emplace(MacKey(record), n);
    record.isUnique = isNew ? 1 : 0;
    if (isNew) return;
    // A recorder that answers both probes stands in the table by its version-3 reply:
    // version 1 would send its credentials in clear.
    DeviceRecord& standing = records[static_cast<std::size_t>(seen->second)];
    if (standing.protocolVersion == 1 && record.protocolVersion == 3) {
        standing.isUnique = 0;
        record.isUnique = 1;
        seen->second = n;
    }
}

int DeviceSearcher::FindIndexByMac(const std::string& macText) const {
    for (int i = 0; i < deviceCount; ++i) {
        const auto& record = records[static_cast<std::size_t>(i)];
        if (record.isUnique && FormatMac(record.info.data() + info::kMacAddress) == macText) return i;
    }
    return -1;
}

int DeviceSearcher::GetProtocolVersionByMac(const std::string& macText) const {
    const int i = FindIndexByMac(macText);
    return i < 0 ? 0 : records[static_cast<std::size_t>(i)].protocolVersion;
}

std::int32_t DeviceSearcher::GetClockDeltaByMac(const std::string& macText) const {
    const int i = FindIndexByMac(macText);
    return i < 0 ? 0 : records[static_cast<std::size_t>(i)].clockDelta;
}

int DeviceSearcher::FindInterfaceByIp(const std::string& ipText) const {
    for (int i = 0; i < deviceCount; ++i) {
        const auto& record = records[static_cast<std::size_t>(i)];
        if (record.isUnique && FormatIpv4(record.info.data() + info::kIpAddress) == ipText) {
            return record.interfaceIndex;
        }
    }
    return -1;
}

}  // namespace vexor
