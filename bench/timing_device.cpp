/*
 * Answers login and set-network requests on a loopback socket and keeps the times of each
 * exchange. One thread reads, answers and appends to exchanges_, so exchanges are numbered in the
 * order they were read. Other threads get them through AwaitExchange, with mutex_ guarding the
 * list.
 */
#include "timing_device.h"

#include <ctime>
#include <span>

#include "sim/device_reply.h"

namespace vexor::bench {

TimingDevice::TimingDevice(std::vector<sim::SimDevice> devices) : devices_(std::move(devices)) {}

TimingDevice::~TimingDevice() {
    Stop();
}

bool TimingDevice::Start() {
    if (thread_.joinable() || !stop_.ok()) return false;
    if (!socket_.Open("127.0.0.1")) return false;
    thread_ = std::thread(&TimingDevice::Run, this);
    return true;
}

void TimingDevice::Stop() {
    stop_.Set();
    // Joined before the socket closes, because the thread uses it until it sees the signal.
    if (thread_.joinable()) thread_.join();
    socket_.Close();
}

std::optional<TimingDevice::Exchange> TimingDevice::AwaitExchange(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!exchanged_.wait_for(lock, limit, [&] { return exchanges_.size() >= n; })) return std::nullopt;
    // Returned as a copy made under the lock, since a later push_back may move the list's storage.
    // n must be at least 1.
    return exchanges_[n - 1];
}

void TimingDevice::Run() {
    std::uint8_t buffer[2048];
    while (socket_.WaitReadable(stop_) == UdpSocket::Wait::Readable) {
        // Stamped before the read: the moment the request is there to be read.
        const auto arrived = Clock::now();
        SocketAddress from;
        const long count = socket_.Receive(buffer, sizeof buffer, &from);
        if (count > 0) Answer(buffer, static_cast<std::size_t>(count), from, arrived);
    }
}

void TimingDevice::Answer(const std::uint8_t* bytes, std::size_t count, const SocketAddress& from,
                          Clock::time_point arrived) {
    const auto head = sim::ReadRequestHead(std::span<const std::uint8_t>(bytes, count));
    // An unreadable request, or one for a MAC outside the fleet, gets no answer and takes no
    // number.
    if (!head) return;
    for (const auto& device : devices_) {
        if (device.mac != head->targetMac) continue;
        const std::uint16_t opcode = head->kind == sim::RequestKind::Login ? kOpcodeLogin : kOpcodeSetNetwork;
        const auto answer = sim::BuildAnswer(device, head->version, opcode, head->sequence, 0,
                                             static_cast<std::uint32_t>(std::time(nullptr)));
        Exchange exchange;
        exchange.kind = head->kind;
        exchange.version = head->version;
        exchange.arrived = arrived;
        // Stamped after the answer is built and before it is sent, so building it is not charged
        // to the client's time to take it.
        exchange.answered = Clock::now();
        socket_.SendTo(from.ip, from.port, answer.data(), answer.size());
        std::lock_guard lock(mutex_);
        exchanges_.push_back(exchange);
        exchanged_.notify_all();
        return;
    }
}

}  // namespace vexor::bench
