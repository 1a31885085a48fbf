#include "cli_context.h"

#include "device_output.h"
#include "discovery/accessors.h"
#include "discovery/interface_report.h"
#include "platform/ipv4.h"
#include "sim/fleet.h"
#include "platform/net_interfaces.h"
#include "platform/terminal.h"
#include "platform/udp_socket.h"
#include "platform/wire_text.h"
#include "sim/simulator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <set>
#include <unistd.h>

namespace vexor::cli {

namespace {

// Every address a search will use gets a trial socket before the search. A given
// address must belong to this machine and take a socket, or the search would fail
// later for a reason that no longer names it. Broadcast answers, the only ones a
// recorder of another subnet can give, reach a socket only when it is tied to its
// device; where the system refuses that, people learn before they search why such
// recorders will be missing.
bool CheckSearchAddresses(const std::vector<std::string>& given) {
    std::vector<NetInterface> interfaces;
    if (given.empty()) interfaces = ListIpv4Interfaces();
    for (const auto& address : given) {
        auto owner = FindInterfaceOwning(address);
        if (!owner) {
            std::cerr << "vexor-cli: --interface " << address << " is not an address of this machine\n";
            return false;
        }
        // Named on purpose, it is searched whatever its state; a card that cannot carry
        // anything would otherwise show only as silence.
        const SkipReason reason = SearchSkipReason(owner->flags);
        if (reason == SkipReason::Down || reason == SkipReason::NoCarrier) {
            std::cerr << "vexor-cli: --interface " << address << ": " << PrintableText(owner->name)
                      << (reason == SkipReason::Down ? " is down"
                                                     : " has no carrier (cable unplugged, or the other end is off)")
                      << "; no recorder can answer through it\n";
        }
        interfaces.push_back(*owner);
    }
    std::set<std::string> warned;
    for (const auto& netInterface : interfaces) {
        UdpSocket trial;
        if (!trial.Open(netInterface.address)) {
            // An interface found by enumeration that takes no socket is the search's to skip.
            if (given.empty()) continue;
            std::cerr << "vexor-cli: --interface " << netInterface.address
                      << " cannot be bound: " << std::strerror(trial.LastError()) << "\n";
            return false;
        }
        if (trial.BoundToDevice() || !warned.insert(netInterface.address).second) continue;
        std::cerr << "vexor-cli: " << PrintableText(netInterface.name) << " (" << netInterface.address
                  << ") cannot hear recorders of other subnets: the system refuses to bind a socket to the device\n";
    }
    return true;
}

}  // namespace

CliContext::CliContext() = default;
CliContext::~CliContext() = default;

bool CliContext::Prepare(const CommonOptions& options) {
    if (options.port < 1 || options.port > 65535) {
        std::cerr << "vexor-cli: --port must be between 1 and 65535\n";
        return false;
    }
    if (!Ipv4::Parse(options.target)) {
        std::cerr << "vexor-cli: --target '" << options.target << "' is not an IPv4 address\n";
        return false;
    }
    for (const auto& address : options.interfaces) {
        if (!Ipv4::Parse(address)) {
            std::cerr << "vexor-cli: --interface '" << address << "' is not an IPv4 address\n";
            return false;
        }
    }
    if (!IsKnownCharset(options.charset)) {
        std::cerr << "vexor-cli: unknown --charset '" << options.charset << "'\n";
        return false;
    }

    searchOptions.port = static_cast<std::uint16_t>(options.port);
    searchOptions.duration = std::chrono::milliseconds(options.searchMs);
    searchOptions.target = options.target;
    searchOptions.charset = options.charset;
    if (!options.interfaces.empty()) searchOptions.interfaces = options.interfaces;

    // The demo searches loopback only, whatever --interface says.
    if (!options.demo && !CheckSearchAddresses(options.interfaces)) return false;

    if (options.demo) {
        // The demo fleet lives on loopback in this process: nothing leaves the machine.
        sim::SimOptions simOptions;
        simOptions.bindAddress = "127.0.0.1";
        simOptions.log = false;
        demo_ = std::make_unique<sim::Simulator>(sim::DemoFleet(), simOptions);
        if (!demo_->Start()) {
            std::cerr << "vexor-cli: could not start the demo fleet on 127.0.0.1\n";
            return false;
        }
        searchOptions.port = demo_->Port();
        searchOptions.target = "127.0.0.1";
        searchOptions.interfaces = std::vector<std::string>{"127.0.0.1"};
    }

    clientOptions.port = searchOptions.port;
    // Checked above, or the demo's loopback.
    clientOptions.target = Ipv4::Parse(searchOptions.target).value_or(clientOptions.target);
    clientOptions.charset = searchOptions.charset;
    return true;
}

bool RunSearch(DeviceSearcher& searcher) {
    using namespace std::chrono_literals;
    const bool progress = IsTerminal(STDERR_FILENO);
    if (searcher.Start() != Searching) {
        if (progress) std::cerr << "\r";
        return false;
    }
    static constexpr const char kSpinner[] = "|/-\\";
    // The searcher ends itself when its time is up; the bound only guards against a
    // timer that never fires.
    const auto limit = std::chrono::steady_clock::now() + searcher.options().duration + 3s;
    if (!progress) return searcher.WaitDone(limit);
    bool done = false;
    for (int tick = 0; !done && std::chrono::steady_clock::now() < limit; ++tick) {
        std::cerr << "\rSearching " << kSpinner[tick % 4] << std::flush;
        done = searcher.WaitDone(std::min(limit, std::chrono::steady_clock::now() + 100ms));
    }
    std::cerr << "\r            \r" << std::flush;
    return done;
}

}  // namespace vexor::cli
