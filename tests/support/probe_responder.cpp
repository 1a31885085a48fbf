/*
 * Answers datagrams on a loopback socket from a background thread that runs from construction to
 * destruction. That thread records each datagram under the lock, so another thread can copy the
 * list through Probes, and it sends answers itself or hands delayed ones to threads that sleep
 * first.
 */
#include "support/probe_responder.h"

namespace vexor::test {

ProbeResponder::ProbeResponder(std::vector<Answer> answers) : answers_(std::move(answers)) {
    socket_.Open("127.0.0.1");
    thread_ = std::thread(&ProbeResponder::Loop, this);
}

ProbeResponder::~ProbeResponder() {
    stop_.Set();
    thread_.join();
    // Only the loop adds to senders_, so its thread has to be joined first; a delayed answer still
    // pending is waited for.
    for (auto& sender : senders_) sender.join();
}

std::vector<std::vector<std::uint8_t>> ProbeResponder::Probes() const {
    std::lock_guard guard(lock_);
    return probes_;
}

void ProbeResponder::Loop() {
    std::uint8_t buffer[2048];
    while (socket_.WaitReadable(stop_) == UdpSocket::Wait::Readable) {
        SocketAddress from;
        const long n = socket_.Receive(buffer, sizeof buffer, &from);
        if (n < 0) continue;
        bool first = false;
        int round = 0;
        {
            std::lock_guard guard(lock_);
            probes_.emplace_back(buffer, buffer + n);
            // Datagrams count in pairs: the first four give first as true, false, true, false and
            // round as 0, 0, 1, 1.
            first = probes_.size() % 2 == 1;
            round = static_cast<int>((probes_.size() - 1) / 2);
        }
        for (const auto& answer : answers_) {
            if (answer.onlyToFirstProbe && !first) continue;
            if (answer.onlyInRound >= 0 && answer.onlyInRound != round) continue;
            if (answer.delay.count() == 0) {
                socket_.SendTo(from.ip, from.port, answer.bytes.data(), answer.bytes.size());
            } else {
                senders_.emplace_back([this, answer, from] {
                    std::this_thread::sleep_for(answer.delay);
                    socket_.SendTo(from.ip, from.port, answer.bytes.data(), answer.bytes.size());
                });
            }
        }
    }
}

}  // namespace vexor::test
