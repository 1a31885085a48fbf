/*
 * Sends and receives IPv4 datagrams over one UDP socket on Linux. Open prepares everything the
 * other methods rely on: the descriptor, the local address, the bound port, and whether the socket
 * is tied to a network device. SendTo consults that last choice to decide whether it must name its
 * source address itself. On the receiving side, WaitReadable blocks until a datagram or the stop
 * signal arrives, and Receive or ReceiveWithStatus then takes one datagram without blocking. Close
 * marks the socket closed with a descriptor of -1.
 */
#include "platform/udp_socket.h"

#include "platform/ipv4.h"
#include "platform/net_interfaces.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace vexor {
namespace {

// The header holds a descriptor as wide as a Windows SOCKET.
int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

std::string SocketErrorText(int code) {
    return std::generic_category().message(code);
}

UdpSocket::~UdpSocket() {
    Close();
}

bool UdpSocket::Open(const std::string& localAddress, std::uint16_t port, int receiveBufferBytes) {
    // Reopening is allowed: a descriptor from an earlier Open is released first, so it cannot leak
    // when fd_ is overwritten.
    Close();
    lastError_ = 0;
    const auto address = Ipv4::Parse(localAddress);
    if (!address) {
        lastError_ = EINVAL;
        return false;
    }
    localIp_ = address->Bytes();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }

    const int one = 1;
    setsockopt(Fd(fd_), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // IP_PKTINFO makes the kernel attach the destination address to each received datagram;
    // ReceiveWithStatus reads it back from the control data.
    setsockopt(Fd(fd_), IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    if (receiveBufferBytes > 0) {
        // A large fleet answers within milliseconds; the system's default cap on receive
        // buffers (about 200 KiB) drops part of such a burst. Where we may, go past it.
        if (setsockopt(Fd(fd_), SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes) != 0) {
            setsockopt(Fd(fd_), SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        }
    }

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    std::memcpy(&local.sin_addr.s_addr, localIp_.data(), 4);

    // Cleared on every Open, because an earlier one may have set it and SendTo would then attach a
    // stale interface index.
    boundToDevice_ = false;
    if (auto owner = FindInterfaceOwning(localAddress)) {
        interfaceIndex_ = owner->index;
        // Without the right to tie a socket to a device this falls back to a plain
        // bind to the address: unicast replies still arrive, broadcast ones do not.
        if (setsockopt(Fd(fd_), SOL_SOCKET, SO_BINDTODEVICE, owner->name.c_str(),
                       static_cast<socklen_t>(owner->name.size())) == 0) {
            boundToDevice_ = true;
            // A socket bound to a unicast address does not get broadcasts on Linux. The device tie
            // already limits arrivals to this interface, so the wildcard can be used to let them
            // in.
            local.sin_addr.s_addr = htonl(INADDR_ANY);
        }
    }
    if (bind(Fd(fd_), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved before Close, whose own system call may overwrite errno.
        lastError_ = errno;
        Close();
        return false;
    }
    // Asked once here rather than with every datagram that wants its destination port.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // With port 0 the kernel picks a free port, so the number must be read back after bind; the
    // argument would only say 0.
    port_ = getsockname(Fd(fd_), reinterpret_cast<sockaddr*>(&bound), &length) == 0 ? ntohs(bound.sin_port) : 0;
    return true;
}

// May be called repeatedly, since the -1 turns a second call into a no-op. The port keeps its old
// value, which is why LocalPort checks the descriptor first.
void UdpSocket::Close() {
    if (fd_ >= 0) close(Fd(fd_));
    fd_ = -1;
}

std::uint16_t UdpSocket::LocalPort() const {
    return fd_ < 0 ? 0 : port_;
}

bool UdpSocket::SendTo(const std::array<std::uint8_t, 4>& ip, std::uint16_t port, const std::uint8_t* bytes,
                       std::size_t count) const {
    if (fd_ < 0) return false;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    std::memcpy(&destination.sin_addr.s_addr, ip.data(), 4);

    // iovec has no const form because receiving shares it; sendmsg only reads from the buffer.
    iovec part{const_cast<std::uint8_t*>(bytes), count};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &part;
    message.msg_iovlen = 1;

    // A socket bound to the wildcard address states its source explicitly, so that
    // the device sees (and answers) the address the endpoint stands for.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (boundToDevice_) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(interfaceIndex_);
        // For an outgoing datagram ipi_spec_dst is the source address, despite its name, and
        // ipi_ifindex selects the interface it leaves by.
        std::memcpy(&info.ipi_spec_dst.s_addr, localIp_.data(), 4);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return sendmsg(Fd(fd_), &message, 0) == static_cast<ssize_t>(count);
}

UdpSocket::Wait UdpSocket::WaitReadable(const StopSignal& stop) const {
    pollfd fds[2] = {{static_cast<int>(stop.WaitHandle()), POLLIN, 0}, {Fd(fd_), POLLIN, 0}};
    for (;;) {
        const int rc = poll(fds, 2, -1);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return Wait::Failed;
        // Tested before the socket, so a stop wins even while datagrams keep arriving. Any event
        // on the handle counts, including an error or hang-up.
        if (fds[0].revents != 0) return Wait::Stop;
        if (fds[1].revents & POLLIN) return Wait::Readable;
        // An error or hang-up with nothing to read. Returning here matters: poll would report it
        // again at once and the loop would spin.
        if (fds[1].revents != 0) return Wait::Failed;
    }
}

// The optional outputs are written only on success. A result of 0 is an empty datagram, which UDP
// permits, and not a failure.
long UdpSocket::Receive(std::uint8_t* buffer, std::size_t capacity, SocketAddress* sender,
                        SocketAddress* destination) const {
    const ReceiveStatus status = ReceiveWithStatus(buffer, capacity);
    if (status.length < 0) return -1;
    if (sender != nullptr) *sender = status.sender;
    if (destination != nullptr) *destination = status.destination;
    return status.length;
}

// Linux reports twice the size it was asked for, to cover its bookkeeping: a granted request of
// 1048576 reads back as 2097152.
int UdpSocket::ReceiveBufferBytes() const {
    int granted = -1;
    socklen_t length = sizeof granted;
    if (fd_ < 0 || getsockopt(Fd(fd_), SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) return -1;
    return granted;
}

bool UdpSocket::ReportDrops() {
    const int one = 1;
    return fd_ >= 0 && setsockopt(Fd(fd_), SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one) == 0;
}

std::optional<std::uint64_t> UdpSocket::DropCount() const {
    if (fd_ < 0) return std::nullopt;
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (getsockopt(Fd(fd_), SOL_SOCKET, SO_MEMINFO, memory, &length) != 0) return std::nullopt;
    // The kernel sets length to what it filled in. The drop counter has index 8, so at least 36
    // bytes must have come back for it to be real.
    if (length < (SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t)) return std::nullopt;
    return memory[SK_MEMINFO_DROPS];
}

UdpSocket::ReceiveStatus UdpSocket::ReceiveWithStatus(std::uint8_t* buffer, std::size_t capacity) const {
    ReceiveStatus status;
    sockaddr_in from{};
    iovec part{buffer, capacity};
    // Room for the drop count and the packet information that IP_PKTINFO adds.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t)) + CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // A readable report from poll is no promise that a datagram is still there, so MSG_DONTWAIT
    // keeps this call from hanging out of the stop signal's reach.
    const ssize_t n = recvmsg(Fd(fd_), &message, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
        status.empty = errno == EAGAIN || errno == EWOULDBLOCK;
        return status;
    }
    // Read before the truncation check, so an oversized datagram still delivers its drop count and
    // destination.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
            std::uint32_t drops = 0;
            std::memcpy(&drops, CMSG_DATA(header), sizeof drops);
            status.drops = drops;
        } else if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            // ipi_addr is the destination from the IP header, so a broadcast shows its broadcast
            // address here.
            std::memcpy(status.destination.ip.data(), &info.ipi_addr.s_addr, 4);
            status.destination.port = port_;
        }
    }
    // With MSG_TRUNC the result is the datagram's real length, so a longer one shows.
    if (static_cast<std::size_t>(n) > capacity || (message.msg_flags & MSG_TRUNC)) {
        // A 1500-byte datagram read into 1024 bytes gives n = 1500 and ends here, with neither
        // sender nor length filled in.
        status.truncated = true;
        return status;
    }
    std::memcpy(status.sender.ip.data(), &from.sin_addr.s_addr, 4);
    status.sender.port = ntohs(from.sin_port);
    status.length = static_cast<long>(n);
    return status;
}

}  // namespace vexor
