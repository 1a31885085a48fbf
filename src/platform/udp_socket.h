#pragma once

#include "platform/stop_signal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vexor {

struct SocketAddress {
    std::array<std::uint8_t, 4> ip{};  // first number of the dotted form first
    std::uint16_t port = 0;            // host order
};

// An IPv4 UDP socket with broadcasting enabled that belongs to one local address.
//
// Where the address belongs to an interface the socket is tied to that interface
// and bound to the wildcard address: then broadcast replies that arrive on the
// interface reach it as well as unicast ones, and datagrams arriving on other
// interfaces do not. (Windows gives the same to a socket bound to the address.)
// Sends leave with the local address as their source.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to the local address (or its interface) and a port the system chooses,
    // or `port` when not 0.
    bool Open(const std::string& localAddress, std::uint16_t port = 0, int receiveBufferBytes = 0);
    bool IsOpen() const { return fd_ >= 0; }
    // The errno of the step that made the last Open fail (EINVAL for text that is not
    // an IPv4 address; on Windows the errno value that means the same as Winsock's error);
    // 0 after an Open that succeeded. SocketErrorText words it.
    int LastError() const { return lastError_; }
    // Tied to its interface: it hears broadcast answers from recorders of other subnets.
    // False where the kernel refused that and the socket is bound to its address only.
    bool BoundToDevice() const { return boundToDevice_; }
    void Close();
    std::uint16_t LocalPort() const;
    // The receive buffer the kernel granted, as it counts it (twice the bytes asked, within
    // net.core.rmem_max unless the process may go past it); -1 when the socket is closed.
    int ReceiveBufferBytes() const;

    bool SendTo(const std::array<std::uint8_t, 4>& ip, std::uint16_t port, const std::uint8_t* bytes,
                std::size_t count) const;

    enum class Wait { Stop, Readable, Failed };
    // Blocks until the stop signal is set or a datagram is waiting; the stop signal
    // wins when both are.
    Wait WaitReadable(const StopSignal& stop) const;

    // Reads one waiting datagram. Returns its length, or -1 when the read failed or
    // the datagram was longer than `capacity` (it is then consumed and dropped).
    // `destination` receives the address the datagram was sent to (a broadcast address
    // or one of ours), port 0 where the kernel did not say. ReceiveWithStatus, told less.
    long Receive(std::uint8_t* buffer, std::size_t capacity, SocketAddress* sender,
                 SocketAddress* destination = nullptr) const;

    // Asks the kernel to say, with every datagram read by ReceiveWithStatus, how many
    // datagrams it has dropped so far because the receive buffer was full. False where
    // it cannot (the datagrams then carry no count).
    bool ReportDrops();

    // The datagrams the kernel has dropped on this socket since it opened, read now.
    // The count that datagrams carry is as of their own arrival, so drops after the
    // last one would show only with the next; this one is exact at any moment.
    // Empty where the system does not tell.
    std::optional<std::uint64_t> DropCount() const;

    struct ReceiveStatus {
        long length = -1;        // the datagram's length; -1 when nothing was delivered
        bool truncated = false;  // longer than the buffer: consumed and dropped
        bool empty = false;      // nothing was waiting
        // Datagrams dropped for a full receive buffer since the socket opened, as of
        // this one; unset where the kernel did not say (see ReportDrops).
        std::optional<std::uint32_t> drops;
        SocketAddress sender;
        // Where the datagram was sent to, as Receive tells it.
        SocketAddress destination;
    };
    // Receive, telling a datagram that was too long apart from a failed read.
    ReceiveStatus ReceiveWithStatus(std::uint8_t* buffer, std::size_t capacity) const;

private:
    // The descriptor (POSIX) or the SOCKET (Windows); -1 when closed.
    std::intptr_t fd_ = -1;
    // Windows: the event that Winsock sets while a datagram waits. Unused on POSIX.
    std::intptr_t readable_ = 0;
    std::uint16_t port_ = 0;  // the bound port, read back once at Open
    int lastError_ = 0;
    unsigned interfaceIndex_ = 0;
    std::array<std::uint8_t, 4> localIp_{};
    bool boundToDevice_ = false;
};

// The system's wording of an error code that LastError (or errno after a failed SendTo) gave.
std::string SocketErrorText(int code);

}  // namespace vexor
