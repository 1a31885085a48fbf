#pragma once

#include "platform/net_interfaces.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// How a search endpoint hears its replies. Tied to its device it hears broadcast
// answers too, the only ones that recorders of other subnets can give; bound to its
// address only (where the system refuses the device) it hears unicast answers alone.
enum class ListenMode { None, Device, Address };

// "device", "address"; empty for None (an interface that nothing listens on).
const char* ListenModeText(ListenMode mode);

enum class FailedStep { None, Bind, Send };

// What a search does with one IPv4 interface, and what came of it.
struct InterfaceReport {
    std::string name;     // the network device ("eth0", also for an address labelled "eth0:1"); empty
                          // for an address that no interface of this machine carries
    std::string label;    // the address's own label, the device name where it has none
    std::string address;  // dotted IPv4 text
    std::string netmask;  // dotted IPv4 text; empty where unknown
    bool searched = false;
    SkipReason reason = SkipReason::None;  // why not, when not searched
    ListenMode listen = ListenMode::None;
    int endpointIndex = -1;  // the searcher's endpoint, which is the interfaceIndex of its records

    std::uint64_t probesSent = 0;
    std::uint64_t repliesV1 = 0;
    std::uint64_t repliesV3 = 0;
    std::uint64_t ignored = 0;    // datagrams of neither reply length, or longer than 1024 bytes
    std::uint64_t overflows = 0;  // dropped by the system for a full receive buffer, where it says so

    FailedStep failed = FailedStep::None;
    int errorCode = 0;  // errno of the step that failed
    std::string error;  // "bind: <text>" or "send: <text>"; empty when nothing failed

    void SetError(FailedStep step, int code);
};

// The interfaces a search deals with, in the order it numbers its endpoints: the
// given addresses, all searched, or when none are given every IPv4 address of the
// workstation, each searched or skipped by SearchSkipReason. Opens nothing.
std::vector<InterfaceReport> PlanInterfaces(const std::optional<std::vector<std::string>>& given);

// PlanInterfaces, with a trial socket for every address (bound and closed at once,
// nothing sent), so that how a search would listen there, or why it could not, is
// known before any search runs.
std::vector<InterfaceReport> DescribeInterfaces(const std::optional<std::vector<std::string>>& given);

// The likely explanation of an interface's outcome, most telling first.
enum class InterfaceFinding {
    Skipped,            // not searched: see reason
    BindFailed,         // no socket could be bound: see error
    SendFailed,         // the probes could not be sent: see error
    NotReached,         // no probe sent: the search stopped at another interface's error
    Answered,           // replies arrived
    OnlyIgnored,        // datagrams arrived, none of them a reply
    SilentAddressOnly,  // no answer, and bound to the address only: other subnets cannot answer
    Silent,             // probes sent, no answer at all
};
InterfaceFinding Assess(const InterfaceReport& report);

}  // namespace vexor
