/*
 * Builds the interface list of a search, tries its addresses out, and explains each result
 * afterwards. PlanInterfaces creates the reports, DescribeInterfaces adds to them what a trial
 * socket shows, and Assess only reads the outcome and counters that a report holds by then.
 */
#include "discovery/interface_report.h"

#include "platform/udp_socket.h"

namespace vexor {
namespace {

InterfaceReport FromInterface(const NetInterface& netInterface) {
    InterfaceReport report;
    report.name = netInterface.name;
    report.label = netInterface.label;
    report.address = netInterface.address;
    report.netmask = netInterface.netmask;
    return report;
}

}  // namespace

const char* ListenModeText(ListenMode mode) {
    switch (mode) {
        case ListenMode::Device:
            return "device";
        case ListenMode::Address:
            return "address";
        case ListenMode::None:
            break;
    }
    return "";
}

std::vector<InterfaceReport> PlanInterfaces(const std::optional<std::vector<std::string>>& given) {
    std::vector<InterfaceReport> plan;
    // An empty list is not the same as none given: it yields an empty plan, while an unset one
    // falls through to the workstation's interfaces.
    if (given) {
        for (const auto& address : *given) {
            auto owner = FindInterfaceOwning(address);
            // An address that no interface owns is still planned, with empty names and netmask, so
            // its failure shows up when it is opened.
            InterfaceReport report = owner ? FromInterface(*owner) : InterfaceReport{};
            report.address = address;
            report.searched = true;
            plan.push_back(std::move(report));
        }
        return plan;
    }
    for (const auto& netInterface : ListAllIpv4Interfaces()) {
        InterfaceReport report = FromInterface(netInterface);
        report.reason = SearchSkipReason(netInterface.flags);
        report.searched = report.reason == SkipReason::None;
        plan.push_back(std::move(report));
    }
    return plan;
}

std::vector<InterfaceReport> DescribeInterfaces(const std::optional<std::vector<std::string>>& given) {
    auto plan = PlanInterfaces(given);
    for (auto& report : plan) {
        UdpSocket trial;
        // Skipped interfaces are tried as well, but a failure there sets no error, since their
        // reason already explains them.
        if (trial.Open(report.address)) {
            report.listen = trial.BoundToDevice() ? ListenMode::Device : ListenMode::Address;
        } else if (report.searched) {
            report.SetError(FailedStep::Bind, trial.LastError());
        }
    }
    return plan;
}

void InterfaceReport::SetError(FailedStep step, int code) {
    failed = step;
    errorCode = code;
    // Each step other than Bind is worded as "send".
    error = std::string(step == FailedStep::Bind ? "bind" : "send") + ": " + SocketErrorText(code);
}

// The order of the tests matters. A failed bind also leaves probesSent at 0, so failures are
// tested before NotReached. With 2 probes sent, no replies, 3 ignored datagrams and an
// address-only socket the result is OnlyIgnored, because ignored is tested before the listen mode.
InterfaceFinding Assess(const InterfaceReport& report) {
    if (!report.searched) return InterfaceFinding::Skipped;
    if (report.failed == FailedStep::Bind) return InterfaceFinding::BindFailed;
    if (report.failed == FailedStep::Send) return InterfaceFinding::SendFailed;
    if (report.probesSent == 0) return InterfaceFinding::NotReached;
    if (report.repliesV1 + report.repliesV3 > 0) return InterfaceFinding::Answered;
    if (report.ignored > 0) return InterfaceFinding::OnlyIgnored;
    if (report.listen == ListenMode::Address) return InterfaceFinding::SilentAddressOnly;
    return InterfaceFinding::Silent;
}

}  // namespace vexor
