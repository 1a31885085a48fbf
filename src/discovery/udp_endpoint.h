#pragma once

#include "discovery/packet.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace vexor {

class UdpEndpoint;

// Called on the endpoint's receive thread for every datagram; the bytes are valid
// only during the call.
using DatagramHandler = void (*)(UdpEndpoint& endpoint, void* userValue, const SocketAddress& sender,
                                 const std::uint8_t* bytes, std::size_t count);

struct EndpointOptions {
    std::uint16_t destinationPort = kProtocolPort;
    int receiveBufferBytes = 16 << 20;  // room for a burst of replies from a large fleet (see bench/README.md)
};

// One UDP socket bound to one local IPv4 address, with a receive thread of its own
// that hands every datagram to `handler`.
class UdpEndpoint {
public:
    UdpEndpoint(int index, DatagramHandler handler, void* userValue, EndpointOptions options = {});
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    bool Open(const std::string& localAddress);
    // Count at most 1024.
    bool SendTo(Ipv4 destination, const std::uint8_t* bytes, std::size_t count);
    // The same to a destination given as text (a search's target option): dotted IPv4 only.
    bool SendTo(const std::string& destination, const std::uint8_t* bytes, std::size_t count);
    // Waits at most 1000 ms for the receive thread. Whatever happens, no handler call
    // is running or will start once Close has returned. Safe to call repeatedly.
    void Close();

    const std::string& localAddress() const { return localAddress_; }
    std::uint16_t LocalPort() const;
    bool IsOpen() const { return shared_ != nullptr; }
    bool BoundToDevice() const;

    // The errno of the last Open or SendTo that failed (EINVAL for a destination that
    // is not dotted IPv4 text, EMSGSIZE for more than 1024 bytes); 0 before any failure.
    int LastError() const { return lastError_.load(std::memory_order_relaxed); }
    // Datagrams longer than 1024 bytes that arrived since Open; never handed on.
    std::uint64_t TruncatedCount() const;
    // Datagrams the system dropped since Open because the receive buffer was full, read
    // from the socket at the moment of the call (also the drops after the last datagram
    // that got through).
    std::uint64_t OverflowCount() const;

    const int index;

private:
    struct Shared;
    static void ReceiveLoop(std::shared_ptr<Shared> shared, UdpEndpoint* endpoint);

    DatagramHandler handler_;
    void* userValue_;
    EndpointOptions options_;
    std::string localAddress_;
    // A search's later rounds send from timers of their own, one thread each, so failed sends
    // may record their errors from different threads.
    std::atomic<int> lastError_{0};
    std::shared_ptr<Shared> shared_;
    std::thread receiveThread_;
};

}  // namespace vexor
