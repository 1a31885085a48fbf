/*
 * Answers discovery probes on a loopback socket from a thread of its own, pacing the replies.
 * Start picks the loop by the loss rate: Run answers one probe and ends, RunLossy goes on until
 * Stop. Both get their probe through AwaitProbe and send from replies_, which no method changes
 * while the thread runs. Counters are atomics that can be read at any moment, while times and the
 * finished flag pass under mutex_ once the sending is over.
 */
#include "paced_sender.h"

#include <random>
#include <span>

#include "discovery/device_record.h"

#include "sim/request_decoder.h"

namespace vexor::bench {

PacedSender::PacedSender(std::vector<std::vector<std::uint8_t>> replies, std::chrono::microseconds spread)
    : replies_(std::move(replies)), spread_(spread) {}

PacedSender::~PacedSender() {
    Stop();
}

void PacedSender::SetLoss(double rate, std::uint32_t seed) {
    lossRate_ = rate;
    lossSeed_ = seed;
}

bool PacedSender::Start() {
    // Nothing clears stopping_ again, so one object plays one run.
    if (thread_.joinable() || !stop_.ok()) return false;
    if (!socket_.Open("127.0.0.1")) return false;
    thread_ = lossRate_ > 0 ? std::thread(&PacedSender::RunLossy, this) : std::thread(&PacedSender::Run, this);
    return true;
}

void PacedSender::Stop() {
    // The flag ends the send loops and the signal wakes a wait for a probe. The socket is closed
    // after the join, so the thread never sends on a closed one. A sleep until the next due time
    // is not cut short.
    stopping_ = true;
    stop_.Set();
    if (thread_.joinable()) thread_.join();
    socket_.Close();
}

bool PacedSender::WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return finishedSignal_.wait_for(lock, limit, [this] { return finished_; });
}

std::vector<PacedSender::Clock::time_point> PacedSender::SendTimes() const {
    std::lock_guard lock(mutex_);
    return sendTimes_;
}

double PacedSender::SpanMs() const {
    std::lock_guard lock(mutex_);
    return std::chrono::duration<double, std::milli>(last_ - first_).count();
}

bool PacedSender::AwaitProbe(SocketAddress& from, int* version) {
    std::uint8_t buffer[2048];
    for (;;) {
        if (socket_.WaitReadable(stop_) != UdpSocket::Wait::Readable) return false;
        const long count = socket_.Receive(buffer, sizeof buffer, &from);
        // An empty or failed read and a datagram that is no probe both lead back to the wait.
        if (count <= 0) continue;
        if (const auto probe = sim::ReadProbe(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(count)))) {
            if (version != nullptr) *version = probe->version;
            return true;
        }
    }
}

// Each probe's answers go out over `spread`, one probe after the other, until Stop.
void PacedSender::RunLossy() {
    // A fixed seed gives the same draws again: one per probe, then one per reply of the probe's
    // version.
    std::mt19937 random(lossSeed_);
    std::bernoulli_distribution lost(lossRate_);
    SocketAddress to;
    int version = 0;
    while (!stopping_ && AwaitProbe(to, &version)) {
        ++probesHeard_;
        if (lost(random)) {
            ++probesLost_;
            continue;
        }
        const auto start = Clock::now();
        const auto n = static_cast<long long>(replies_.size());
        for (long long i = 0; i < n && !stopping_; ++i) {
            const auto& reply = replies_[static_cast<std::size_t>(i)];
            // Skipped and lost replies keep their time slot, since i counts them too, so the
            // others go out when they would without loss.
            if (ReplyVersionForLength(reply.size()) != version) continue;
            if (lost(random)) {
                ++repliesLost_;
                continue;
            }
            // With 4 replies over 300 ms the due times are 0, 75, 150 and 225 ms after the probe;
            // the spread ends one interval after the last.
            const auto due = start + spread_ * i / n;
            if (Clock::now() < due) std::this_thread::sleep_until(due);
            if (socket_.SendTo(to.ip, to.port, reply.data(), reply.size())) {
                ++sent_;
            } else {
                ++failures_;
            }
        }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedSignal_.notify_all();
}

void PacedSender::Run() {
    SocketAddress to;
    if (AwaitProbe(to)) {
        const auto start = Clock::now();
        const auto n = static_cast<long long>(replies_.size());
        Clock::time_point first{}, last{};
        // Filled locally and moved under the lock at the end, so sending never waits for a reader.
        // Slots not reached before Stop keep the clock's zero time.
        std::vector<Clock::time_point> sendTimes(replies_.size());
        for (long long i = 0; i < n && !stopping_; ++i) {
            // Replies whose time has come while the thread slept go out back to back,
            // so the pace holds even where the interval is shorter than a sleep.
            const auto due = start + spread_ * i / n;
            if (Clock::now() < due) std::this_thread::sleep_until(due);
            const auto& reply = replies_[static_cast<std::size_t>(i)];
            sendTimes[static_cast<std::size_t>(i)] = Clock::now();
            if (socket_.SendTo(to.ip, to.port, reply.data(), reply.size())) {
                ++sent_;
            } else {
                ++failures_;
            }
            last = Clock::now();
            if (i == 0) first = last;
        }
        std::lock_guard lock(mutex_);
        first_ = first;
        last_ = last;
        sendTimes_ = std::move(sendTimes);
    }
    // Also reached when no probe came, so a waiter is released when the thread is stopped.
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedSignal_.notify_all();
}

}  // namespace vexor::bench
