#pragma once

#include "sim/delayed_sender.h"
#include "sim/request_decoder.h"
#include "sim/sim_device.h"

#include "platform/udp_socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace vexor::sim {

struct SimOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 0;  // 0: the system chooses
    // Where devices with answerByBroadcast send, at the sender's port.
    std::string broadcastTarget = "255.255.255.255";
    // Seconds since 1970; the system clock when empty. Called on the receive thread.
    std::function<std::uint64_t()> clock;
    bool log = true;
    // Receives each log line (without a line end); standard error when empty.
    std::function<void(const std::string&)> logSink;
    int lateAnswerMs = 3500;
};

struct SimCounters {
    std::uint64_t probes = 0;    // discovery probes received
    std::uint64_t requests = 0;  // login and set-network requests received
    std::uint64_t replies = 0;   // discovery replies sent
    std::uint64_t answers = 0;   // answers to requests sent (yesno included)
    std::uint64_t ignored = 0;   // datagrams that were neither
};

// Plays a fleet of recorders on one UDP socket: answers discovery probes and
// login and set-network requests of both protocol versions from the device's side.
class Simulator {
public:
    Simulator(std::vector<SimDevice> fleet, SimOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds the socket and starts the receive thread. False when the bind address,
    // the broadcast target or the bind itself fails, or when already running.
    bool Start();
    void Stop();
    std::uint16_t Port() const { return port_.load(); }

    std::vector<SimDevice> Devices() const;
    // Re-addresses the device with this hardware address as someone else on the network
    // would, while requests may be in flight. False when no device has it.
    bool SetDeviceAddress(const MacBytes& mac, const Ipv4Bytes& ip);
    SimCounters Counters() const;

private:
    void ReceiveLoop();
    void Handle(std::span<const std::uint8_t> datagram, const SocketAddress& from, const SocketAddress& to);
    void HandleProbe(const ProbeHead& probe, const SocketAddress& from);
    void HandleRequest(const RequestHead& head, std::span<const std::uint8_t> datagram, const SocketAddress& from,
                       const SocketAddress& to);
    // Queues `bytes` for the device's destination, shaped by its behaviour.
    void Emit(const SimDevice& device, const SocketAddress& from, Outgoing::Kind kind, std::vector<std::uint8_t> bytes,
              std::vector<Outgoing>& now);
    std::vector<std::uint8_t> MakeGarbage();
    void Send(const Outgoing& datagram);
    std::uint32_t DeviceTime(const SimDevice& device) const;
    void Log(const std::string& line) const;

    SimOptions options_;
    Ipv4Bytes broadcastIp_{};

    mutable std::mutex devicesMutex_;
    bool changeTaken_ = false;  // a device took new settings; guarded by devicesMutex_
    std::vector<SimDevice> devices_;

    UdpSocket socket_;
    std::unique_ptr<StopSignal> stop_;
    std::thread receiver_;
    DelayedSender delayed_;
    std::atomic<std::uint16_t> port_{0};
    bool running_ = false;

    std::mt19937 garbageRandom_{0x5eed};  // receive thread only

    std::atomic<std::uint64_t> probes_{0};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> replies_{0};
    std::atomic<std::uint64_t> answers_{0};
    std::atomic<std::uint64_t> ignored_{0};
};

}  // namespace vexor::sim
