/*
 * Sends a one-byte UDP datagram from a connected, non-blocking socket and judges the target by
 * what comes back: data, an ICMP error or nothing. Send opens a fresh socket and leaves it Waiting
 * unless the send itself fails. WaitAny polls the open sockets that are still Waiting and settles
 * those with events, going through TakeReport and PendingError when the event is not plain data. A
 * settled socket is left out of later waits, so WaitAny can be called again for the rest.
 */
#include "platform/link_probe.h"

#include "platform/ipv4.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#if __has_include(<linux/errqueue.h>)
#include <linux/errqueue.h>
#define VEXOR_PROBE_ERRQUEUE 1
#endif

namespace vexor {
namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

sockaddr_in Address(Ipv4 address, std::uint16_t port) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr.s_addr = address.Network();
    return out;
}

// A refusal counts as an answer because a "port unreachable" report has to come from something
// that received the datagram. Anything else, 0 included, becomes Silent, so a socket never goes
// back to Waiting through here.
LinkProbeSocket::Outcome OutcomeOfError(int error) {
    if (error == ECONNREFUSED) return LinkProbeSocket::Outcome::Answered;
    if (error == EHOSTUNREACH) return LinkProbeSocket::Outcome::Unreachable;
    return LinkProbeSocket::Outcome::Silent;
}

// Takes one report from the error queue and, if that gives none, falls back to SO_ERROR, which the
// read also clears. Returns 0 when neither holds an error.
int PendingError(int fd) {
#ifdef VEXOR_PROBE_ERRQUEUE
    std::uint8_t data[64];
    alignas(cmsghdr) std::uint8_t control[512];
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
            sock_extended_err error{};
            // The payload of a control message need not be aligned for the struct, so it is copied
            // out rather than cast.
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            return static_cast<int>(error.ee_errno);
        }
    }
#endif
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return 0;
    return error;
}

}  // namespace

LinkProbeSocket::~LinkProbeSocket() {
    Close();
}

LinkProbeSocket::LinkProbeSocket(LinkProbeSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), outcome_(other.outcome_) {}

// The swap hands the old descriptor to the other object, which closes it when it is destroyed or
// sends again.
LinkProbeSocket& LinkProbeSocket::operator=(LinkProbeSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(outcome_, other.outcome_);
    return *this;
}

void LinkProbeSocket::Close() {
    if (fd_ >= 0) close(Fd(fd_));
    fd_ = -1;
}

// False means that no socket could be set up. A failed send still returns true and is told through
// the outcome: EHOSTUNREACH from send gives true with Unreachable.
bool LinkProbeSocket::Send(Ipv4 localAddress, Ipv4 address, std::uint16_t port) {
    Close();
    outcome_ = Outcome::Waiting;
    const sockaddr_in local = Address(localAddress, 0);
    const sockaddr_in remote = Address(address, port);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Stored before bind and connect so that Close can release it if either fails.
    fd_ = fd;
#ifdef VEXOR_PROBE_ERRQUEUE
    // Without it Linux keeps "host unreachable" from a connected socket: the report is not
    // counted as a hard error.
    const int one = 1;
    setsockopt(fd, IPPROTO_IP, IP_RECVERR, &one, sizeof one);
#endif
    // Binding first fixes the source address, with port 0 leaving the port to the system.
    // Connecting is what ties later ICMP errors and replies from the remote to this socket.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        Close();
        return false;
    }
    const std::uint8_t nothing = 0;
    if (send(fd, &nothing, 1, 0) != 1) outcome_ = OutcomeOfError(errno);
    return true;
}

void LinkProbeSocket::TakeReport() {
    outcome_ = OutcomeOfError(PendingError(Fd(fd_)));
}

LinkProbeSocket::Wait LinkProbeSocket::WaitAny(std::vector<LinkProbeSocket>& sockets, const StopSignal& stop,
                                               std::chrono::milliseconds timeout) {
    // Slot 0 is the stop signal, so the socket of polled[k] is owners[k - 1].
    std::vector<pollfd> polled{{Fd(stop.WaitHandle()), POLLIN, 0}};
    std::vector<LinkProbeSocket*> owners;
    for (auto& socket : sockets) {
        if (socket.fd_ < 0 || socket.outcome_ != Outcome::Waiting) continue;
        polled.push_back({Fd(socket.fd_), POLLIN, 0});
        owners.push_back(&socket);
    }
    if (poll(polled.data(), polled.size(), static_cast<int>(timeout.count())) < 0) {
        // A signal ends the wait early as Done with nothing settled, just as a timeout does; the
        // caller has to look at the outcomes.
        return errno == EINTR ? Wait::Done : Wait::Failed;
    }
    // Stop wins over reports that arrived in the same poll; their sockets stay Waiting.
    if (polled[0].revents != 0) return Wait::Stop;
    for (std::size_t k = 1; k < polled.size(); ++k) {
        if (polled[k].revents == 0) continue;
        LinkProbeSocket& socket = *owners[k - 1];
        // poll reports POLLERR even though only POLLIN was asked for, and an error takes
        // precedence over data. The data itself is left unread, since its arrival is the answer.
        const bool data = (polled[k].revents & POLLIN) != 0 && (polled[k].revents & POLLERR) == 0;
        if (data) {
            socket.outcome_ = Outcome::Answered;
        } else {
            socket.TakeReport();
        }
    }
    return Wait::Done;
}

bool LinkProbeSocket::TellsFree() {
#ifdef VEXOR_PROBE_ERRQUEUE
    return true;
#else
    return false;
#endif
}

}  // namespace vexor
