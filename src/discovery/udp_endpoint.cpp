#include "discovery/udp_endpoint.h"

#include "platform/ipv4.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexor {

// What the receive thread touches lives here, shared with the thread, so that a
// thread that outlives a timed-out Close still finds its socket and signal alive.
struct UdpEndpoint::Shared {
    UdpSocket socket;
    StopSignal stop;
    std::atomic<bool> running{false};
    // Written by the receive thread only; read by the owner at any time.
    std::atomic<std::uint64_t> truncated{0};
    std::atomic<std::uint64_t> overflows{0};
    std::mutex handlerLock;  // held for each handler call; Close takes it to disarm
    DatagramHandler handler = nullptr;
    void* userValue = nullptr;
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
};

UdpEndpoint::UdpEndpoint(int index_, DatagramHandler handler, void* userValue, EndpointOptions options)
    : index(index_), handler_(handler), userValue_(userValue), options_(options) {}

UdpEndpoint::~UdpEndpoint() {
    Close();
}

bool UdpEndpoint::Open(const std::string& localAddress) {
    if (shared_ != nullptr) return false;  // an endpoint is opened once
    auto shared = std::make_shared<Shared>();
    if (!shared->stop.ok()) {
        lastError_ = errno;
        return false;
    }
    if (!shared->socket.Open(localAddress, 0, options_.receiveBufferBytes)) {
        lastError_ = shared->socket.LastError();
        return false;
    }
    shared->socket.ReportDrops();
    localAddress_ = localAddress.substr(0, 15);
    shared->handler = handler_;
    shared->userValue = userValue_;
    shared->running = true;
    shared_ = shared;
    receiveThread_ = std::thread(&UdpEndpoint::ReceiveLoop, shared, this);
    return true;
}

namespace {
constexpr int kBurst = 256;
}  // namespace

void UdpEndpoint::ReceiveLoop(std::shared_ptr<Shared> shared, UdpEndpoint* endpoint) {
    std::uint8_t buffer[kDatagramCapacity];
    while (shared->running) {
        const auto wait = shared->socket.WaitReadable(shared->stop);
        if (wait != UdpSocket::Wait::Readable) break;
        // A large fleet answers in one burst: every datagram waiting is taken before the next
        // wait, which halves the system calls per reply while the burst lasts. The bound keeps
        // a stop from waiting behind a flood.
        for (int taken = 0; taken < kBurst && shared->running; ++taken) {
            const auto received = shared->socket.ReceiveWithStatus(buffer, sizeof buffer);
            if (received.empty) break;
            if (received.drops) shared->overflows.store(*received.drops, std::memory_order_relaxed);
            if (received.truncated) shared->truncated.fetch_add(1, std::memory_order_relaxed);
            if (received.length < 0) continue;
            std::lock_guard guard(shared->handlerLock);
            if (shared->handler != nullptr && shared->running) {
                shared->handler(*endpoint, shared->userValue, received.sender, buffer,
                                static_cast<std::size_t>(received.length));
            }
        }
    }
    shared->running = false;
    std::lock_guard guard(shared->doneLock);
    shared->done = true;
    shared->doneSignal.notify_all();
}

bool UdpEndpoint::SendTo(const std::string& destination, const std::uint8_t* bytes, std::size_t count) {
    const auto ip = Ipv4::Parse(destination);
    if (!ip && shared_ != nullptr && count <= kDatagramCapacity) {
        lastError_ = EINVAL;
        return false;
    }
    return SendTo(ip.value_or(Ipv4()), bytes, count);
}

bool UdpEndpoint::SendTo(Ipv4 destination, const std::uint8_t* bytes, std::size_t count) {
    if (shared_ == nullptr) {
        lastError_ = EBADF;
        return false;
    }
    if (count > kDatagramCapacity) {
        lastError_ = EMSGSIZE;
        return false;
    }
    if (shared_->socket.SendTo(destination.Bytes(), options_.destinationPort, bytes, count)) return true;
    lastError_ = errno != 0 ? errno : EIO;
    return false;
}

void UdpEndpoint::Close() {
    if (shared_ == nullptr) return;
    shared_->stop.Set();
    bool ended = false;
    {
        std::unique_lock lock(shared_->doneLock);
        ended = shared_->doneSignal.wait_for(lock, std::chrono::milliseconds(1000), [this] { return shared_->done; });
    }
    if (ended) {
        receiveThread_.join();
    } else {
        // The handler is still busy. Wait for that one call to return and disarm the
        // handler, so nothing the owner frees after Close is touched again; the
        // thread then ends by itself with the shared state it holds.
        shared_->running = false;
        std::lock_guard guard(shared_->handlerLock);
        shared_->handler = nullptr;
        receiveThread_.detach();
    }
    shared_.reset();
}

bool UdpEndpoint::BoundToDevice() const {
    return shared_ != nullptr && shared_->socket.BoundToDevice();
}

std::uint64_t UdpEndpoint::TruncatedCount() const {
    return shared_ == nullptr ? 0 : shared_->truncated.load(std::memory_order_relaxed);
}

std::uint64_t UdpEndpoint::OverflowCount() const {
    if (shared_ == nullptr) return 0;
    const std::uint64_t carried = shared_->overflows.load(std::memory_order_relaxed);
    const auto now = shared_->socket.DropCount();
    return now ? std::max(carried, *now) : carried;
}

std::uint16_t UdpEndpoint::LocalPort() const {
    return shared_ == nullptr ? 0 : shared_->socket.LocalPort();
}

}  // namespace vexor
