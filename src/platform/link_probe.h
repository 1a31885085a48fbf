#pragma once

#include "platform/ipv4.h"
#include "platform/udp_socket.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace vexor {

// One datagram to a port of an address on a link, from a socket connected to it, and what the
// system reports back about it: the system's part of the link prober.
class LinkProbeSocket {
public:
    enum class Outcome {
        Waiting,      // nothing reported yet
        Answered,     // a datagram came back, or the address said "port unreachable"
        Unreachable,  // the system reported the address unreachable: nothing answered on the link
        Silent,       // an error that says nothing of the address
    };
    enum class Wait { Stop, Done, Failed };

    LinkProbeSocket() = default;
    ~LinkProbeSocket();
    LinkProbeSocket(LinkProbeSocket&& other) noexcept;
    LinkProbeSocket& operator=(LinkProbeSocket&& other) noexcept;
    LinkProbeSocket(const LinkProbeSocket&) = delete;
    LinkProbeSocket& operator=(const LinkProbeSocket&) = delete;

    // Binds to `localAddress`, connects to `address`:`port` and sends one datagram. False when no
    // socket could be set up (nothing was sent); a send that failed at once shows in Outcome.
    bool Send(Ipv4 localAddress, Ipv4 address, std::uint16_t port);
    Outcome Result() const { return outcome_; }

    // Waits up to `timeout` for a report on any of the sockets still Waiting and takes every
    // report that came; Stop when `stop` was set first, Failed when the system's wait failed.
    static Wait WaitAny(std::vector<LinkProbeSocket>& sockets, const StopSignal& stop,
                        std::chrono::milliseconds timeout);

    // Whether the system reports an address that nothing holds unreachable to the socket that
    // sent to it, or leaves in its neighbour table a trace that the caller reads instead: where
    // neither, a free address cannot be told from a silent holder.
    static bool TellsFree();

private:
    void Close();
    // Takes the report waiting on the socket, if any.
    void TakeReport();

    std::intptr_t fd_ = -1;
    Outcome outcome_ = Outcome::Waiting;
};

}  // namespace vexor
