/*
 * Reads the kernel's IPv4 neighbour table over rtnetlink into a map from address to state,
 * hardware address and ages. NeighbourEntries calls ReadTable, which requests a dump on a fresh
 * NetlinkSocket and walks the replies, while ReadEntry decodes each entry with StateOf, Resolved
 * and Ticks. Failure is not reported apart: a table that cannot be requested comes out empty, and
 * a dump cut short gives the entries read until then. Only the clock tick rate is kept between
 * calls.
 */
#include "platform/neighbour_table.h"

#include "platform/ipv4.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace vexor {
namespace {

// Lives for one ReadTable call and closes its descriptor on every return path there. It is not
// copyable, so the descriptor has a single owner.
class NetlinkSocket {
public:
    // The constructor cannot report failure, so a negative fd() has to be checked before use.
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ < 0) return;
        // A dump that never ends must not hold the caller forever.
        timeval limit{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~NetlinkSocket() {
        if (fd_ >= 0) close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// True only when the whole request was handed over. Apart from the family the body stays zero, so
// the dump is not narrowed to one interface.
bool RequestDump(int fd) {
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                  sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len);
}

// An entry that the system tried and failed to resolve keeps no usable hardware address.
bool Resolved(std::uint16_t state) {
    // The mask cannot catch NUD_NONE, whose value is 0; the second comparison does.
    return (state & (NUD_INCOMPLETE | NUD_FAILED | NUD_NONE)) == 0 && state != 0;
}

// Whatever is not in progress or failed counts as Known: reachable, stale, permanent and NOARP
// entries, and also state 0. Known alone therefore does not promise a hardware address.
NeighbourState StateOf(std::uint16_t state) {
    if ((state & NUD_INCOMPLETE) != 0) return NeighbourState::Resolving;
    if ((state & (NUD_DELAY | NUD_PROBE)) != 0) return NeighbourState::Checking;
    if ((state & NUD_FAILED) != 0) return NeighbourState::Failed;
    return NeighbourState::Known;
}

// The cache's ages are in the clock ticks of times(2).
std::chrono::milliseconds Ticks(std::uint32_t ticks) {
    static const long perSecond = sysconf(_SC_CLK_TCK);
    // Widened to 64 bits before multiplying, since a 32-bit product would overflow after about 12
    // hours of ticks at 100 per second. At that rate 250 ticks give 2500 ms; 100 is also the
    // fallback when sysconf fails.
    return std::chrono::milliseconds(static_cast<std::int64_t>(ticks) * 1000 / (perSecond > 0 ? perSecond : 100));
}

struct Entry {
    Ipv4 address;
    NeighbourEntry entry;
};

// Unresolved and failed entries are returned too, with their state but no hardware address,
// because the state is itself what a caller needs. Only another family or a missing address gives
// nothing.
std::optional<Entry> ReadEntry(const nlmsghdr* message) {
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(message));
    if (entry->ndm_family != AF_INET) return std::nullopt;
    int left = static_cast<int>(RTM_PAYLOAD(message));
    Entry read;
    read.entry.state = StateOf(entry->ndm_state);
    const bool usable = Resolved(entry->ndm_state);
    // Entries set by hand are never confirmed; their ages say nothing of an answer.
    const bool asked = (entry->ndm_state & (NUD_PERMANENT | NUD_NOARP)) == 0;
    bool hasAddress = false;
    for (const rtattr* attribute = RTM_RTA(entry); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        const auto size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == NDA_DST && size == sizeof(in_addr)) {
            read.address = Ipv4::FromBytes(static_cast<const std::uint8_t*>(RTA_DATA(attribute)));
            hasAddress = true;
        } else if (attribute->rta_type == NDA_CACHEINFO && size >= sizeof(nda_cacheinfo) && asked) {
            nda_cacheinfo cache{};
            std::memcpy(&cache, RTA_DATA(attribute), sizeof cache);
            read.entry.confirmedAgo = Ticks(cache.ndm_confirmed);
            read.entry.updatedAgo = Ticks(cache.ndm_updated);
        } else if (attribute->rta_type == NDA_LLADDR && size == 6 && usable) {
            const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
            // Entries that need no resolution (loopback, NOARP links) carry zeros.
            if ((bytes[0] | bytes[1] | bytes[2] | bytes[3] | bytes[4] | bytes[5]) == 0) continue;
            char text[18];
            std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", bytes[0], bytes[1], bytes[2], bytes[3],
                          bytes[4], bytes[5]);
            read.entry.mac = text;
        }
    }
    // Without an address the entry could not be keyed in the map.
    if (!hasAddress) return std::nullopt;
    return read;
}

// Every IPv4 entry of the table; empty when it cannot be read.
std::vector<Entry> ReadTable() {
    std::vector<Entry> table;
    NetlinkSocket socket;
    if (socket.fd() < 0 || !RequestDump(socket.fd())) return table;
    std::vector<std::uint8_t> buffer(32768);
    for (;;) {
        const ssize_t size = recv(socket.fd(), buffer.data(), buffer.size(), 0);
        if (size <= 0) return table;
        // NLMSG_OK compares a length of each signedness with the other; the walk is spelled out.
        const auto end = static_cast<std::size_t>(size);
        // The condition makes sure that a whole header lies inside the received bytes before its
        // length is read.
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= end;) {
            const auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data() + at);
            // A length shorter than the header could leave the offset where it is, 0 for example,
            // and loop forever; one past the end would read beyond the received data. Either drops
            // the rest of this buffer.
            if (message->nlmsg_len < sizeof(nlmsghdr) || at + message->nlmsg_len > end) break;
            // Returning here avoids another recv, which would wait out the time limit once the
            // dump is over.
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) return table;
            if (message->nlmsg_type == RTM_NEWNEIGH) {
                if (auto entry = ReadEntry(message)) table.push_back(std::move(*entry));
            }
            // Messages start on 4-byte boundaries, so one of 30 bytes moves the offset by 32.
            at += NLMSG_ALIGN(message->nlmsg_len);
        }
    }
}

}  // namespace

std::map<Ipv4, NeighbourEntry> NeighbourEntries() {
    std::map<Ipv4, NeighbourEntry> table;
    // emplace keeps the first entry for an address, so when several interfaces list the same one,
    // the later ones are dropped.
    for (auto& read : ReadTable()) table.emplace(read.address, std::move(read.entry));
    return table;
}

}  // namespace vexor
