#pragma once

#include "platform/udp_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vexor::test {

// A loopback socket that answers every datagram it receives with a fixed list of
// datagrams, each sent after its own delay; used to shape exactly what a search sees.
class ProbeResponder {
public:
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds delay{0};
        bool onlyToFirstProbe = true;  // a search sends two probes per endpoint in each round
        int onlyInRound = -1;          // -1: every round; else only to the probes of that round (from 0)
    };

    explicit ProbeResponder(std::vector<Answer> answers);
    ~ProbeResponder();

    std::uint16_t Port() const { return socket_.LocalPort(); }
    std::vector<std::vector<std::uint8_t>> Probes() const;

private:
    void Loop();

    std::vector<Answer> answers_;
    UdpSocket socket_;
    StopSignal stop_;
    mutable std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> probes_;
    std::vector<std::thread> senders_;
    std::thread thread_;
};

}  // namespace vexor::test
