#pragma once

#include "platform/ipv4.h"
#include "platform/stop_signal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexor {

// Whether something holds an address on a link, as far as a program without privileges can
// tell. One datagram to a closed port of the address makes the system resolve it on the link:
// a host that holds it answers "port unreachable"; when nothing answers the resolution, the
// system reports the address unreachable (or, where the report was lost to its rate limit,
// marks the address failed in its neighbour table). Anything else (a host that drops the
// datagram, a system that never reports) leaves it unknown. Where the system still remembers a
// holder, it sends there and asks that holder alone, after a delay; an address whose remembered
// holder is gone is probed once more, which makes the system ask the whole link.
enum class LinkAnswer { Free, Answers, Unknown };

struct LinkProbe {
    Ipv4 address;       // on the link of localAddress
    Ipv4 localAddress;  // the interface address the probe leaves from
};

struct ProbeOptions {
    // The discard port: nothing should listen there, so a host that holds the address says
    // "port unreachable" rather than taking the datagram.
    std::uint16_t port = 9;
    // Linux gives up resolving an address after three tries a second apart. Addresses still
    // being resolved when it ends get a second wait.
    std::chrono::milliseconds wait{3500};
    // An address the system remembers is sent to its remembered holder for 5 s before Linux asks
    // that holder again, three tries a second apart; past the second wait, this much longer.
    std::chrono::milliseconds recheck{3000};
    // Between two probes. Linux makes at most 50 unreachable reports at once and then one a
    // millisecond, and every address that nothing holds needs one.
    std::chrono::microseconds gap{2000};
    // Sockets open at once; larger lists are probed in rounds.
    std::size_t maxOpen = 256;
};

// Probes many addresses at once. Run blocks; Cancel may be called from any thread and makes
// Run return soon, with the addresses not yet answered left Unknown.
class AddressProber {
public:
    explicit AddressProber(ProbeOptions options = {});
    AddressProber(const AddressProber&) = delete;
    AddressProber& operator=(const AddressProber&) = delete;

    // One answer per probe, in the same order.
    std::vector<LinkAnswer> Run(const std::vector<LinkProbe>& probes);
    void Cancel();

private:
    // False when cancelled. Marks in `rechecked` the addresses that the system had a holder for
    // before the probe.
    bool RunRound(const std::vector<LinkProbe>& probes, std::size_t begin, std::size_t end,
                  std::vector<LinkAnswer>& answers, std::vector<bool>& rechecked);

    ProbeOptions options_;
    StopSignal stop_;
};

// Whether the system can tell a free address from one whose holder stays silent: Free is
// only ever reported where it can.
bool LinkProbeTellsFree();

}  // namespace vexor
