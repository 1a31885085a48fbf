#include "platform/link_probe.h"

#include "platform/ipv4.h"
#include "platform/winsock.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vexor {
namespace {

SOCKET Socket(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

sockaddr_in Address(Ipv4 address, std::uint16_t port) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr.s_addr = address.Network();
    return out;
}

// A connected UDP socket hears of a "port unreachable" as a reset connection on its next
// receive (as a refused one under Wine, which passes on what Linux says).
LinkProbeSocket::Outcome OutcomeOfError(int error) {
    if (error == WSAECONNRESET || error == WSAECONNREFUSED) return LinkProbeSocket::Outcome::Answered;
    if (error == WSAEHOSTUNREACH) return LinkProbeSocket::Outcome::Unreachable;
    if (error == WSAEWOULDBLOCK) return LinkProbeSocket::Outcome::Waiting;
    return LinkProbeSocket::Outcome::Silent;
}

// Under Wine the report never wakes a wait nor fails a receive: Wine keeps the error that Linux
// gave it as the socket's pending error, where Windows itself keeps none.
LinkProbeSocket::Outcome PendingOutcome(SOCKET socket) {
    int error = 0;
    int size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 || error == 0) {
        return LinkProbeSocket::Outcome::Waiting;
    }
    return OutcomeOfError(error);
}

// WSAPoll cannot wait on the stop event as well; it waits in slices this long and looks at
// the event between them.
constexpr std::chrono::milliseconds kStopLatency{20};

}  // namespace

LinkProbeSocket::~LinkProbeSocket() {
    Close();
}

LinkProbeSocket::LinkProbeSocket(LinkProbeSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), outcome_(other.outcome_) {}

LinkProbeSocket& LinkProbeSocket::operator=(LinkProbeSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(outcome_, other.outcome_);
    return *this;
}

void LinkProbeSocket::Close() {
    if (fd_ != -1) closesocket(Socket(fd_));
    fd_ = -1;
}

bool LinkProbeSocket::Send(Ipv4 localAddress, Ipv4 address, std::uint16_t port) {
    Close();
    outcome_ = Outcome::Waiting;
    // Nothing is sent from an address that is not this machine's, under Wine as on Windows.
    if (!MayBindTo(localAddress) || !WinsockReady()) return false;
    const sockaddr_in local = Address(localAddress, 0);
    const sockaddr_in remote = Address(address, port);
    const SOCKET socket = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return false;
    fd_ = static_cast<std::intptr_t>(socket);
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0 ||
        bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        Close();
        return false;
    }
    const char nothing = 0;
    if (send(socket, &nothing, 1, 0) != 1) outcome_ = OutcomeOfError(WSAGetLastError());
    return true;
}

void LinkProbeSocket::TakeReport() {
    char data[64];
    const int received = recv(Socket(fd_), data, sizeof data, 0);
    outcome_ = received >= 0 ? Outcome::Answered : OutcomeOfError(WSAGetLastError());
}

LinkProbeSocket::Wait LinkProbeSocket::WaitAny(std::vector<LinkProbeSocket>& sockets, const StopSignal& stop,
                                               std::chrono::milliseconds timeout) {
    std::vector<WSAPOLLFD> polled;
    std::vector<LinkProbeSocket*> owners;
    for (auto& socket : sockets) {
        if (socket.fd_ == -1 || socket.outcome_ != Outcome::Waiting) continue;
        polled.push_back({Socket(socket.fd_), POLLRDNORM, 0});
        owners.push_back(&socket);
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (stop.IsSet()) return Wait::Stop;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const auto slice = std::clamp(left, std::chrono::milliseconds(0), kStopLatency);
        if (polled.empty()) {
            if (slice.count() <= 0) return Wait::Done;
            Sleep(static_cast<DWORD>(slice.count()));
            continue;
        }
        if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), static_cast<INT>(slice.count())) < 0) {
            return Wait::Failed;
        }
        bool reported = false;
        for (std::size_t k = 0; k < polled.size(); ++k) {
            LinkProbeSocket& socket = *owners[k];
            if (socket.outcome_ != Outcome::Waiting) continue;
            if (polled[k].revents != 0) {
                socket.TakeReport();
            } else {
                socket.outcome_ = PendingOutcome(Socket(socket.fd_));
            }
            reported = reported || socket.outcome_ != Outcome::Waiting;
        }
        if (reported) return stop.IsSet() ? Wait::Stop : Wait::Done;
        if (left <= kStopLatency) return Wait::Done;
    }
}

bool LinkProbeSocket::TellsFree() {
    // Windows reports no "host unreachable" to the sender, but marks the address unreachable in
    // its neighbour table when nothing answered its tries, which the prober reads.
    return true;
}

}  // namespace vexor
