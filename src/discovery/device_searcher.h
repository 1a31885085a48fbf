#pragma once

#include "discovery/data_queue.h"
#include "discovery/device_record.h"
#include "discovery/udp_endpoint.h"
#include "platform/one_shot_timer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor {

enum SearchState : int { Idle = 0, Searching = 1, Done = 2 };

// Seconds since 1970; the low 32 bits are what the protocol carries.
using Clock = std::function<std::uint64_t()>;
std::uint64_t SystemClock();

struct SearchOptions {
    std::uint16_t port = kProtocolPort;
    std::string target = "255.255.255.255";
    // The local addresses to search through; unset means every up, broadcast-capable
    // IPv4 interface of the workstation.
    std::optional<std::vector<std::string>> interfaces;
    std::string charset = "UTF-8";
    Clock clock = SystemClock;
    int receiveBufferBytes = 4 << 20;
};

// Runs one search at a time: one endpoint and one queue per local address, both
// probes broadcast through each, and after 3000 ms the queued replies become the
// table of device records.
class DeviceSearcher {
public:
    explicit DeviceSearcher(SearchOptions options = {});
    ~DeviceSearcher();
    DeviceSearcher(const DeviceSearcher&) = delete;
    DeviceSearcher& operator=(const DeviceSearcher&) = delete;

    int Start();
    int OpenEndpoints();
    void CloseEndpoints();

    int FindIndexByMac(const std::string& macText) const;
    int GetProtocolVersionByMac(const std::string& macText) const;
    std::int32_t GetClockDeltaByMac(const std::string& macText) const;
    int FindInterfaceByIp(const std::string& ipText) const;

    SearchState State() const { return static_cast<SearchState>(state.load(std::memory_order_acquire)); }
    const SearchOptions& options() const { return options_; }

    // Read only after State() has returned Done (the table is complete by then).
    std::vector<DeviceRecord> records;
    int deviceCount = 0;
    std::vector<std::unique_ptr<UdpEndpoint>> endpoints;
    int endpointCount = 0;
    int timeoutMs = 3000;
    std::atomic<int> state{Idle};

private:
    static void OnDatagram(UdpEndpoint& endpoint, void* searcher, const SocketAddress& sender,
                           const std::uint8_t* bytes, std::size_t count);
    void OnSearchTimer();
    void DrainQueues();
    void StoreReply(int n, const CDataQueue::Buffer& reply, int k);

    SearchOptions options_;
    std::vector<std::unique_ptr<CDataQueue>> queues;
    OneShotTimer timer;
    // Cleared when the timer fires, so replies that arrive while the drain runs stay
    // out of the queues instead of racing it.
    std::atomic<bool> accepting{false};
    // Hardware address -> the record that stands for it (the unique one).
    std::unordered_map<std::uint64_t, int> seenMacs;
};

}  // namespace vexor
