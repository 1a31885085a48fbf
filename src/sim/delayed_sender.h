#pragma once

#include "discovery/packet.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vexor::sim {

struct Outgoing {
    enum class Kind { Reply, Answer, Garbage };
    Kind kind = Kind::Reply;
    Ipv4Bytes ip{};
    std::uint16_t port = 0;
    std::vector<std::uint8_t> bytes;
};

// Sends datagrams at a later time on a thread of its own, so that a late answer
// does not hold up the receive loop that decided it.
class DelayedSender {
public:
    using Clock = std::chrono::steady_clock;
    using SendFunction = std::function<void(const Outgoing&)>;

    explicit DelayedSender(SendFunction send);
    ~DelayedSender();
    DelayedSender(const DelayedSender&) = delete;
    DelayedSender& operator=(const DelayedSender&) = delete;

    void Start();
    void Post(Clock::time_point due, Outgoing datagram);
    // Joins the thread; what has not gone out yet is dropped.
    void Stop();

private:
    void Run();

    SendFunction send_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Outgoing> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vexor::sim
