#include "workflow/batch_probe.h"

#include "platform/ipv4.h"
#include "platform/neighbour_table.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#if __has_include(<linux/errqueue.h>)
#include <linux/errqueue.h>
#define VEXOR_PROBE_ERRQUEUE 1
#endif

namespace vexor {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool Address(const std::string& text, std::uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    const auto address = Ipv4::Parse(text);
    if (!address) return false;
    out.sin_addr.s_addr = address->Network();
    return true;
}

// A connected socket that has sent its one datagram; -1 when that could not happen.
Descriptor SendProbe(const LinkProbe& probe, std::uint16_t port, int& immediateError) {
    immediateError = 0;
    sockaddr_in local{}, remote{};
    if (!Address(probe.localAddress, 0, local) || !Address(probe.address, port, remote)) return Descriptor();
    Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return Descriptor();
#ifdef VEXOR_PROBE_ERRQUEUE
    // Without it Linux keeps "host unreachable" from a connected socket: the report is not
    // counted as a hard error.
    const int one = 1;
    setsockopt(socket.get(), IPPROTO_IP, IP_RECVERR, &one, sizeof one);
#endif
    if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        connect(socket.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        return Descriptor();
    }
    const std::uint8_t nothing = 0;
    if (send(socket.get(), &nothing, 1, 0) != 1) immediateError = errno;
    return socket;
}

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

LinkAnswer AnswerOfError(int error) {
    if (error == ECONNREFUSED) return LinkAnswer::Answers;
    if (error == EHOSTUNREACH && LinkProbeTellsFree()) return LinkAnswer::Free;
    return LinkAnswer::Unknown;
}

}  // namespace

bool LinkProbeTellsFree() {
#ifdef VEXOR_PROBE_ERRQUEUE
    return true;
#else
    return false;
#endif
}

AddressProber::AddressProber(ProbeOptions options) : options_(options) {}

void AddressProber::Cancel() {
    stop_.Set();
}

std::vector<LinkAnswer> AddressProber::Run(const std::vector<LinkProbe>& probes) {
    std::vector<LinkAnswer> answers(probes.size(), LinkAnswer::Unknown);
    std::vector<bool> rechecked(probes.size(), false);
    const std::size_t round = options_.maxOpen == 0 ? 1 : options_.maxOpen;
    for (std::size_t begin = 0; begin < probes.size(); begin += round) {
        if (!RunRound(probes, begin, std::min(probes.size(), begin + round), answers, rechecked)) return answers;
    }
    // The system re-checks a remembered address with the remembered holder alone; that it gave up
    // says only that this holder left. Whoever holds the address now answers a fresh question to
    // the whole link, which a second probe of the failed address makes the system ask.
    std::vector<LinkProbe> again;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (!rechecked[i] || answers[i] != LinkAnswer::Free) continue;
        again.push_back(probes[i]);
        where.push_back(i);
    }
    std::vector<LinkAnswer> second(again.size(), LinkAnswer::Unknown);
    std::vector<bool> ignored(again.size(), false);
    for (std::size_t begin = 0; begin < again.size(); begin += round) {
        if (!RunRound(again, begin, std::min(again.size(), begin + round), second, ignored)) break;
    }
    for (std::size_t k = 0; k < where.size(); ++k) answers[where[k]] = second[k];
    return answers;
}

bool AddressProber::RunRound(const std::vector<LinkProbe>& probes, std::size_t begin, std::size_t end,
                             std::vector<LinkAnswer>& answers, std::vector<bool>& rechecked) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::vector<Descriptor> sockets;
    std::vector<std::size_t> owners;  // the probe of each socket
    std::vector<pollfd> polled{{static_cast<int>(stop_.WaitHandle()), POLLIN, 0}};

    // Takes answers until `until`, or until every probe sent has its answer when `toLast`;
    // false when cancelled.
    const auto collect = [&](Clock::time_point until, bool toLast) {
        for (;;) {
            const bool allAnswered =
                std::all_of(polled.begin() + 1, polled.end(), [](const pollfd& p) { return p.fd < 0; });
            if (toLast && allAnswered) return true;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return true;
            if (poll(polled.data(), polled.size(), static_cast<int>(left)) < 0 && errno != EINTR) return true;
            if (polled[0].revents != 0) return false;
            for (std::size_t k = 1; k < polled.size(); ++k) {
                if (polled[k].fd < 0 || polled[k].revents == 0) continue;
                const bool data = (polled[k].revents & POLLIN) != 0 && (polled[k].revents & POLLERR) == 0;
                answers[owners[k - 1]] = data ? LinkAnswer::Answers : AnswerOfError(PendingError(polled[k].fd));
                polled[k].fd = -1;
            }
        }
    };

    // Where the system holds a hardware address already, it asks no one but that holder.
    const auto remembered = NeighbourEntries();
    for (std::size_t i = begin; i < end; ++i) {
        const auto found = remembered.find(probes[i].address);
        rechecked[i] = found != remembered.end() && found->second.mac.has_value();
    }
    for (std::size_t i = begin; i < end; ++i) {
        int immediateError = 0;
        Descriptor socket = SendProbe(probes[i], options_.port, immediateError);
        if (socket.get() >= 0 && immediateError == 0) {
            polled.push_back({socket.get(), POLLIN, 0});
            owners.push_back(i);
            sockets.push_back(std::move(socket));
        } else if (immediateError != 0) {
            answers[i] = AnswerOfError(immediateError);
        }
        if (!collect(Clock::now() + options_.gap, false)) return false;
    }
    const auto until = Clock::now() + options_.wait;
    if (!collect(until, true)) return false;

    const auto unanswered = [&] {
        std::vector<std::size_t> probesLeft;
        for (std::size_t k = 1; k < polled.size(); ++k) {
            if (polled[k].fd >= 0) probesLeft.push_back(owners[k - 1]);
        }
        return probesLeft;
    };
    // A busy system, or a card set to try longer, may still be resolving an address when the
    // wait ends; its report is then on the way. Wait on for those, a second wait at most. An
    // address the system remembers goes to its remembered holder first and is asked about only
    // after a delay; those are watched until the holder answered or the system gave up.
    const auto last = until + options_.wait;
    const auto lastRecheck = last + options_.recheck;
    for (auto left = unanswered(); !left.empty(); left = unanswered()) {
        const auto table = NeighbourEntries();
        const auto now = Clock::now();
        const bool waiting = std::any_of(left.begin(), left.end(), [&](std::size_t i) {
            const auto found = table.find(probes[i].address);
            if (found == table.end()) return false;
            return (found->second.state == NeighbourState::Resolving && now < last) ||
                   (found->second.state == NeighbourState::Checking && now < lastRecheck);
        });
        if (!waiting) break;
        if (!collect(std::min(lastRecheck, now + std::chrono::milliseconds(100)), true)) return false;
    }
    // The report itself may be lost to the system's rate limit; the table still says that
    // nothing answered any of the system's tries, when it gave up after this round began.
    if (const auto left = unanswered(); !left.empty() && LinkProbeTellsFree()) {
        const auto table = NeighbourEntries();
        const auto asked = Clock::now() - started;
        for (const std::size_t i : left) {
            const auto found = table.find(probes[i].address);
            if (found == table.end() || found->second.state != NeighbourState::Failed) continue;
            const auto& updated = found->second.updatedAgo;
            if (!updated || *updated <= asked) answers[i] = LinkAnswer::Free;
        }
    }
    return true;
}

}  // namespace vexor
