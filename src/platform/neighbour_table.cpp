/*
 * Finds the hardware address that the kernel's neighbour table holds for one IPv4 address, without
 * asking the link to resolve it. NeighbourMac parses the text, opens a NetlinkSocket, has
 * RequestDump ask for the IPv4 entries and passes each reply to MacOfEntry until one matches. Bad
 * text, a failed request and an address with no usable entry all give the same empty result.
 */
#include "platform/neighbour_table.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vexor {
namespace {

// Owns the descriptor for one dump. Copying is deleted because two owners would close the same
// descriptor.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ < 0) return;
        // A dump that never ends must not hold the caller forever.
        timeval limit{1, 0};
        // The limit of one second applies to each recv, not to the dump as a whole.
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

bool RequestDump(int fd) {
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    // The length covers the header and the body without trailing padding: 16 + 12 = 28 bytes.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    // A zero nl_pid, left so by the initialiser, addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                  sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len);
}

// An entry that the system tried and failed to resolve keeps no usable hardware address.
bool Resolved(std::uint16_t state) {
    // NUD_NONE is zero and adds nothing to the mask, so the separate test against 0 is what
    // rejects it. A stale entry passes and still yields its remembered address.
    return (state & (NUD_INCOMPLETE | NUD_FAILED | NUD_NONE)) == 0 && state != 0;
}

// The address and the hardware address are separate attributes, so both are gathered over the
// whole walk and judged after it, whatever their order.
std::optional<std::string> MacOfEntry(const nlmsghdr* message, const in_addr& wanted) {
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(message));
    if (entry->ndm_family != AF_INET || !Resolved(entry->ndm_state)) return std::nullopt;
    // RTA_NEXT lowers this count at each step, and RTA_OK ends the walk when too little is left
    // for another attribute.
    int left = static_cast<int>(RTM_PAYLOAD(message));
    bool matches = false;
    std::optional<std::string> mac;
    for (const rtattr* attribute = RTM_RTA(entry); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        const auto size = RTA_PAYLOAD(attribute);
        if (attribute->rta_type == NDA_DST && size == sizeof(in_addr)) {
            matches = std::memcmp(RTA_DATA(attribute), &wanted, sizeof wanted) == 0;
        } else if (attribute->rta_type == NDA_LLADDR && size == 6) {
            const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
            // Entries that need no resolution (loopback, NOARP links) carry zeros.
            if ((bytes[0] | bytes[1] | bytes[2] | bytes[3] | bytes[4] | bytes[5]) == 0) continue;
            // Six pairs of digits, five colons and the terminator: 12 + 5 + 1 = 18.
            char text[18];
            std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", bytes[0], bytes[1], bytes[2], bytes[3],
                          bytes[4], bytes[5]);
            mac = text;
        }
    }
    if (!matches) return std::nullopt;
    return mac;
}

}  // namespace

std::optional<std::string> NeighbourMac(const std::string& ipv4) {
    in_addr wanted{};
    // inet_pton returns 1 only for a well-formed dotted address; malformed text gives 0.
    if (inet_pton(AF_INET, ipv4.c_str(), &wanted) != 1) return std::nullopt;
    NetlinkSocket socket;
    if (socket.fd() < 0 || !RequestDump(socket.fd())) return std::nullopt;

    std::optional<std::string> found;
    // One recv can deliver several messages, hence the inner walk over the buffer.
    std::vector<std::uint8_t> buffer(32768);
    for (;;) {
        const ssize_t size = recv(socket.fd(), buffer.data(), buffer.size(), 0);
        // The time limit, an error or an empty read ends the search with whatever was found so
        // far.
        if (size <= 0) return found;
        int left = static_cast<int>(size);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) return found;
            // The first match with a usable address wins, for instance when two interfaces list
            // the same address; the rest of the dump is read but not examined.
            if (message->nlmsg_type != RTM_NEWNEIGH || found) continue;
            found = MacOfEntry(message, wanted);
        }
    }
}

}  // namespace vexor
