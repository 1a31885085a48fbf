#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"
#include "sim/request_decoder.h"
#include "sim/sim_device.h"

namespace vexor::bench {

// A recorder reduced to a stopwatch: notes when each login or set-network request
// comes off the socket, answers it at once with status 0 in the request's protocol
// version, and notes when the answer was handed to the socket. Credentials are not
// checked; the simulator does that where the full device matters.
class TimingDevice {
public:
    using Clock = std::chrono::steady_clock;

    struct Exchange {
        sim::RequestKind kind = sim::RequestKind::Login;
        int version = 0;
        Clock::time_point arrived{};
        Clock::time_point answered{};
    };

    explicit TimingDevice(std::vector<sim::SimDevice> devices);
    ~TimingDevice();
    TimingDevice(const TimingDevice&) = delete;
    TimingDevice& operator=(const TimingDevice&) = delete;

    bool Start();
    void Stop();
    std::uint16_t Port() const { return socket_.LocalPort(); }

    // The exchange numbered `n` (from 1), once it has happened; nothing after `limit`.
    std::optional<Exchange> AwaitExchange(std::size_t n, std::chrono::milliseconds limit);

private:
    void Run();
    void Answer(const std::uint8_t* bytes, std::size_t count, const SocketAddress& from, Clock::time_point arrived);

    std::vector<sim::SimDevice> devices_;
    UdpSocket socket_;
    StopSignal stop_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable exchanged_;
    std::vector<Exchange> exchanges_;
};

}  // namespace vexor::bench
