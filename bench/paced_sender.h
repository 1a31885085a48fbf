#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"

namespace vexor::bench {

// Plays a whole fleet on one loopback socket. The simulator answers a probe with
// every reply at once; this sender answers the first probe with the same bytes
// spread evenly over `spread`, as real recorders answer over a few hundred
// milliseconds. Later probes are ignored, unless the sender plays a lossy link.
class PacedSender {
public:
    using Clock = std::chrono::steady_clock;

    PacedSender(std::vector<std::vector<std::uint8_t>> replies, std::chrono::microseconds spread);
    ~PacedSender();
    PacedSender(const PacedSender&) = delete;
    PacedSender& operator=(const PacedSender&) = delete;

    // Before Start: a link that loses this share of the datagrams each way. Then every probe
    // is answered, each by the recorders of its version, as devices do: a probe lost is
    // answered by none, a reply lost is one recorder's.
    void SetLoss(double rate, std::uint32_t seed);

    bool Start();
    void Stop();
    std::uint16_t Port() const { return socket_.LocalPort(); }

    // True once every reply has been handed to the socket; false when `limit` passed first.
    bool WaitFinished(std::chrono::milliseconds limit);

    long long Sent() const { return sent_.load(); }
    long long SendFailures() const { return failures_.load(); }
    // On a lossy link: the probes that came, those of them lost, and the replies lost.
    long long ProbesHeard() const { return probesHeard_.load(); }
    long long ProbesLost() const { return probesLost_.load(); }
    long long RepliesLost() const { return repliesLost_.load(); }
    // From the first reply handed to the socket to the last one.
    double SpanMs() const;
    // The moment before each reply was handed to the socket, in the order of the
    // replies (loopback delivers during the call, so this errs early); read after
    // WaitFinished.
    std::vector<Clock::time_point> SendTimes() const;

private:
    void Run();
    void RunLossy();
    bool AwaitProbe(SocketAddress& from, int* version = nullptr);

    std::vector<std::vector<std::uint8_t>> replies_;
    std::chrono::microseconds spread_;
    UdpSocket socket_;
    StopSignal stop_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    std::atomic<long long> sent_{0};
    std::atomic<long long> failures_{0};
    double lossRate_ = 0;
    std::uint32_t lossSeed_ = 0;
    std::atomic<long long> probesHeard_{0};
    std::atomic<long long> probesLost_{0};
    std::atomic<long long> repliesLost_{0};
    mutable std::mutex mutex_;
    std::condition_variable finishedSignal_;
    bool finished_ = false;
    Clock::time_point first_{};
    Clock::time_point last_{};
    std::vector<Clock::time_point> sendTimes_;
};

}  // namespace vexor::bench
