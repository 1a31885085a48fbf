#include "platform/udp_socket.h"

#include "platform/ipv4.h"
#include "platform/winsock.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace vexor {
namespace {

SOCKET Socket(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

HANDLE Event(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A send that would block is tried again this often, after a wait of up to kSendWait ms for
// room each time (a second in all).
constexpr int kSendAttempts = 20;
constexpr INT kSendWait = 50;

int LastSocketError() {
    return ErrnoOfWinsock(WSAGetLastError());
}

// WSARecvMsg is an extension that Winsock hands out by pointer; every IPv4 UDP socket has the
// same provider, so the first socket asks for all.
LPFN_WSARECVMSG ReceiveMessageFunction(SOCKET socket) {
    static const LPFN_WSARECVMSG function = [socket] {
        GUID id = WSAID_WSARECVMSG;
        LPFN_WSARECVMSG found = nullptr;
        DWORD returned = 0;
        if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &found, sizeof found, &returned,
                     nullptr, nullptr) != 0) {
            return LPFN_WSARECVMSG{nullptr};
        }
        return found;
    }();
    return function;
}

}  // namespace

std::string SocketErrorText(int code) {
    return WinsockErrorText(code);
}

UdpSocket::~UdpSocket() {
    Close();
}

bool UdpSocket::Open(const std::string& localAddress, std::uint16_t port, int receiveBufferBytes) {
    Close();
    lastError_ = 0;
    const auto address = Ipv4::Parse(localAddress);
    if (!address) {
        lastError_ = EINVAL;
        return false;
    }
    // A socket bound where Wine lets it but Windows would not would hear nothing.
    if (!MayBindTo(*address)) {
        lastError_ = EADDRNOTAVAIL;
        return false;
    }
    if (!WinsockReady()) {
        lastError_ = WinsockStartError();
        return false;
    }
    localIp_ = address->Bytes();
    const SOCKET socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        lastError_ = LastSocketError();
        return false;
    }
    fd_ = static_cast<std::intptr_t>(socket);

    const DWORD one = 1;
    const auto* on = reinterpret_cast<const char*>(&one);
    setsockopt(socket, SOL_SOCKET, SO_BROADCAST, on, sizeof one);
    setsockopt(socket, IPPROTO_IP, IP_PKTINFO, on, sizeof one);
    // A "port unreachable" that answers an earlier datagram would otherwise fail the next
    // receive, and a receive loop ends on a failed receive.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    WSAIoctl(socket, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr, nullptr);
    if (receiveBufferBytes > 0) {
        // A large fleet answers within milliseconds; the default buffer drops part of such a burst.
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBufferBytes),
                   sizeof receiveBufferBytes);
    }

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    std::memcpy(&local.sin_addr.s_addr, localIp_.data(), 4);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        lastError_ = LastSocketError();
        Close();
        return false;
    }
    // A socket bound to an interface's address receives the broadcasts that arrive on that
    // interface as well as its unicast datagrams: what SO_BINDTODEVICE gives on Linux.
    boundToDevice_ = !address->IsZero();

    // Winsock sets the event while a datagram waits and makes the socket non-blocking, which
    // ReceiveWithStatus relies on to tell "nothing waiting".
    WSAEVENT readable = WSACreateEvent();
    if (readable == WSA_INVALID_EVENT || WSAEventSelect(socket, readable, FD_READ) != 0) {
        lastError_ = LastSocketError();
        if (readable != WSA_INVALID_EVENT) WSACloseEvent(readable);
        Close();
        return false;
    }
    readable_ = reinterpret_cast<std::intptr_t>(readable);

    sockaddr_in bound{};
    int length = sizeof bound;
    port_ = getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) == 0 ? ntohs(bound.sin_port) : 0;
    return true;
}

void UdpSocket::Close() {
    if (fd_ != -1) closesocket(Socket(fd_));
    fd_ = -1;
    if (readable_ != 0) WSACloseEvent(Event(readable_));
    readable_ = 0;
    boundToDevice_ = false;
}

std::uint16_t UdpSocket::LocalPort() const {
    return fd_ == -1 ? 0 : port_;
}

int UdpSocket::ReceiveBufferBytes() const {
    int granted = -1;
    int length = sizeof granted;
    if (fd_ == -1 || getsockopt(Socket(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length) != 0) {
        return -1;
    }
    return granted;
}

bool UdpSocket::SendTo(const std::array<std::uint8_t, 4>& ip, std::uint16_t port, const std::uint8_t* bytes,
                       std::size_t count) const {
    if (fd_ == -1) {
        errno = EBADF;
        return false;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    std::memcpy(&destination.sin_addr.s_addr, ip.data(), 4);
    // Bound to the interface's address, the datagram leaves with it as its source. The socket
    // is non-blocking (for the receive side's event), so a full send buffer, or under Wine
    // another thread's send still in progress on it, says "would block": wait until it takes
    // the datagram, as the POSIX form's blocking send does.
    int sent = -1;
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        sent = sendto(Socket(fd_), reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0,
                      reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
        if (sent >= 0 || WSAGetLastError() != WSAEWOULDBLOCK) break;
        WSAPOLLFD writable{Socket(fd_), POLLWRNORM, 0};
        WSAPoll(&writable, 1, kSendWait);
    }
    if (sent == static_cast<int>(count)) return true;
    // Callers read errno after a failed send, as on POSIX.
    errno = sent < 0 ? LastSocketError() : EIO;
    return false;
}

UdpSocket::Wait UdpSocket::WaitReadable(const StopSignal& stop) const {
    if (fd_ == -1 || !stop.ok()) return Wait::Failed;
    // The stop event first: when both are set, the wait names the lower index.
    const WSAEVENT events[2] = {Event(stop.WaitHandle()), Event(readable_)};
    for (;;) {
        const DWORD result = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
        if (result == WSA_WAIT_EVENT_0) return Wait::Stop;
        if (result != WSA_WAIT_EVENT_0 + 1) return Wait::Failed;
        WSANETWORKEVENTS happened{};
        // Clears the event; Winsock sets it again after the next receive while more wait.
        if (WSAEnumNetworkEvents(Socket(fd_), Event(readable_), &happened) != 0) return Wait::Failed;
        if ((happened.lNetworkEvents & FD_READ) != 0) return Wait::Readable;
    }
}

long UdpSocket::Receive(std::uint8_t* buffer, std::size_t capacity, SocketAddress* sender,
                        SocketAddress* destination) const {
    const ReceiveStatus status = ReceiveWithStatus(buffer, capacity);
    if (status.length < 0) return -1;
    if (sender != nullptr) *sender = status.sender;
    if (destination != nullptr) *destination = status.destination;
    return status.length;
}

bool UdpSocket::ReportDrops() {
    return false;  // Windows keeps no count of datagrams dropped for a full buffer
}

std::optional<std::uint64_t> UdpSocket::DropCount() const {
    return std::nullopt;
}

UdpSocket::ReceiveStatus UdpSocket::ReceiveWithStatus(std::uint8_t* buffer, std::size_t capacity) const {
    ReceiveStatus status;
    if (fd_ == -1) return status;
    const LPFN_WSARECVMSG receiveMessage = ReceiveMessageFunction(Socket(fd_));
    if (receiveMessage == nullptr) return status;
    sockaddr_in from{};
    WSABUF part{static_cast<ULONG>(capacity), reinterpret_cast<char*>(buffer)};
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&from);
    message.namelen = sizeof from;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control = WSABUF{sizeof control, control};
    DWORD received = 0;
    if (receiveMessage(Socket(fd_), &message, &received, nullptr, nullptr) != 0) {
        const int error = WSAGetLastError();
        status.empty = error == WSAEWOULDBLOCK;
        // Winsock has consumed a datagram longer than the buffer and drops the rest of it.
        status.truncated = error == WSAEMSGSIZE;
        return status;
    }
    if ((message.dwFlags & MSG_TRUNC) != 0 || received > capacity) {
        status.truncated = true;
        return status;
    }
    for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
         header = WSA_CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info{};
            std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            std::memcpy(status.destination.ip.data(), &info.ipi_addr.s_addr, 4);
            status.destination.port = port_;
        }
    }
    std::memcpy(status.sender.ip.data(), &from.sin_addr.s_addr, 4);
    status.sender.port = ntohs(from.sin_port);
    status.length = static_cast<long>(received);
    return status;
}

}  // namespace vexor
