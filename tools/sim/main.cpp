// vexor-sim: plays network video recorders from the device's side, so that the
// window, the CLI and the tests have something to talk to without real hardware.

#include "sim/fleet.h"
#include "sim/simulator.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// A raw string, so the quotes and line breaks of the sample stand unescaped; CLI11 prints it below
// the option list in the help. The defaults it quotes, such as 3500 ms, are plain text, so
// changing one in the code means changing it here too.
constexpr const char* kFooter = R"(Devices:
  Without --fleet or --devices the demo fleet plays (--demo-fleet): six recorders
  of both protocol versions, in static, DHCP and PPPoE mode, one that answers both
  probes, one CAM-100 that the window does not list, one with password "1234" and
  web port 8080. --print-fleet shows any fleet in the file format below.

Fleet file: a JSON array of device objects; every key may be left out.
  [
    {"name": "Front door", "model": "VXR-404K", "mac": "02:4e:7a:00:00:01",
     "ip": "192.168.1.10", "netmask": "255.255.255.0", "gateway": "192.168.1.1",
     "extra1": "0.0.0.0", "extra2": "0.0.0.0", "mode": "static", "webPort": 80,
     "protocolVersion": 3, "user": "admin", "password": "1234",
     "behaviour": "normal", "clockSkew": 0, "broadcast": false}
  ]
  mode             static | dhcp | pppoe | none (no address mode)
  linkFlags,
  dhcpByte         raw description bytes 0..255 that override what mode sets
  webPort          0..65535; 0 plays a recorder that reports no web port
  protocolVersion  1, 3, or 0 for a device that answers both probes
  clockSkew        seconds added to the device's clock in version-3 packets
  broadcast        true: the device answers by broadcast to --broadcast-target,
                   as one in a foreign subnet must
  A left-out key takes the value of device number i of the file: MAC
  02:4e:7a:00:00:<i+1>, address 192.168.1.<10+i>/24, gateway .1, user "admin",
  empty password, version 1, static, port 80, model VXR-404K.

Behaviours (discovery is answered, but by a latecomer):
  normal        checks the credentials, answers status 0 (accepted) or 1 (refused)
                and takes over the address, netmask, gateway and DHCP choice of
                an accepted set-network request
  silent        never answers a login or set-network request
  refuse        accepts a good login, refuses every set-network with status 1
  yesno         answers every request with the five bytes "yesno" (a refusal)
  late          answers as normal, but only after --late-ms (3500 ms by default,
                longer than the client's 3000 ms wait)
  wrong-opcode  answers with opcode 0x00A1 and status 0, which is no answer
  duplicate     sends every discovery reply and every answer twice
  garbage       sends a random-length junk datagram before and after every reply
                and answer
  silent-settings
                answers a login as normal, but never a set-network request, and
                keeps its settings
  latecomer     answers no discovery until another device of the fleet took new
                settings (switched on while a change settled), then as normal

Each request is logged on standard error (never a password or token); --quiet
turns that off. SIGINT or SIGTERM stops the simulator.)";

// Logs one line for each device. It writes to standard error because standard output is kept for
// the fleet JSON or the listening line.
void PrintFleet(const std::vector<vexor::sim::SimDevice>& fleet) {
    for (const auto& device : fleet) {
        // Any version other than 1 or 3 prints as v1+3, which is how a device with version 0 shows
        // up. The first two labels are padded to four characters to keep the columns aligned.
        const char* versions = device.protocolVersion == 1 ? "v1  " : device.protocolVersion == 3 ? "v3  " : "v1+3";
        // The strings built in the arguments are temporaries that last until the call returns, so
        // their c_str pointers must not be kept beyond it. The width 15 fits the longest dotted
        // address, 255.255.255.255.
        std::fprintf(stderr, "sim: %s %s %-15s %-9s %s \"%s\"%s\n", vexor::FormatMac(device.mac.data()).c_str(),
                     versions, vexor::Ipv4::FromBytes(device.ip.data()).ToString().c_str(), device.model.c_str(),
                     std::string(vexor::sim::BehaviourName(device.behaviour)).c_str(), device.name.c_str(),
                     device.answerByBroadcast ? " broadcast" : "");
    }
}

}  // namespace

// Turns the command line into one fleet, then either prints it or plays it until a signal arrives.
// It returns 0 after printing or a normal stop, 1 when the simulator cannot start and 2 when the
// fleet file cannot be loaded; parse errors return CLI11's own code.
int main(int argc, char** argv) {
    CLI::App app{"Simulated network video recorders for Vexor Utility", "vexor-sim"};
    app.footer(kFooter);
    app.set_version_flag("--version", VEXOR_VERSION_TEXT);

    vexor::sim::SimOptions options;
    std::string fleetPath;
    int deviceCount = 0;
    bool demo = false;
    bool quiet = false;
    bool printFleet = false;

    // capture_default_str copies the variable's present value into the help, so any default has to
    // be in place before this call.
    app.add_option("--bind", options.bindAddress, "Local IPv4 address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "UDP port; 0 lets the system choose")->capture_default_str();
    app.add_option("--broadcast-target", options.broadcastTarget,
                   "Where devices with \"broadcast\": true send their answers")
        ->capture_default_str();
    auto* fleetOption = app.add_option("--fleet", fleetPath, "Fleet file (JSON, see below)")->check(CLI::ExistingFile);
    // The range starts at 1, so a deviceCount of 0 after parsing can only mean that the option was
    // not given.
    auto* devicesOption = app.add_option("--devices", deviceCount, "Generate N recorders of alternating versions")
                              ->check(CLI::Range(1, 1000000));
    auto* demoOption = app.add_flag("--demo-fleet", demo, "Play the demo fleet (the default)");
    // CLI11 applies an exclusion in both directions, so these three calls cover every pair of the
    // three options and at most one fleet source gets through parsing.
    fleetOption->excludes(devicesOption)->excludes(demoOption);
    devicesOption->excludes(demoOption);
    app.add_option("--late-ms", options.lateAnswerMs, "Delay of the \"late\" behaviour in milliseconds")
        ->capture_default_str()
        ->check(CLI::Range(0, 600000));
    app.add_flag("--print-fleet", printFleet, "Print the fleet as JSON on standard output and exit");
    app.add_flag("--quiet", quiet, "Log nothing on standard error");

    // The macro returns from main on a parse error and also for --help and --version, so nothing
    // below runs in those cases.
    CLI11_PARSE(app, argc, argv);

    std::vector<vexor::sim::SimDevice> fleet;
    if (!fleetPath.empty()) {
        std::string error;
        if (!vexor::sim::LoadFleet(fleetPath, fleet, error)) {
            std::fprintf(stderr, "vexor-sim: %s\n", error.c_str());
            return 2;
        }
    } else if (deviceCount > 0) {
        fleet = vexor::sim::GenerateFleet(deviceCount);
    } else {
        // Reached with --demo-fleet and also with no fleet option at all.
        fleet = vexor::sim::DemoFleet();
    }
    // Done before any log line or socket, so printing needs no free port and standard output holds
    // only the JSON.
    if (printFleet) {
        std::printf("%s\n", vexor::sim::FleetToJson(fleet).c_str());
        return 0;
    }
    options.log = !quiet;

    // Block the stop signals before any thread starts, so that every thread inherits
    // the mask and sigwait below is the one place they arrive.
    sigset_t stopSignals;
    // A sigset_t has no defined content until it is initialised, so this must come before the
    // sigaddset calls.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A blocked signal stays pending, so one that arrives during startup is not lost: sigwait
    // returns at once when it is reached.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (!quiet) PrintFleet(fleet);
    // The size is taken, and the fleet printed, before the move below, after which the vector's
    // content can no longer be relied on.
    const std::size_t count = fleet.size();
    vexor::sim::Simulator simulator(std::move(fleet), options);
    if (!simulator.Start()) {
        std::fprintf(stderr, "vexor-sim: cannot listen on %s:%u (or bad broadcast target %s)\n",
                     options.bindAddress.c_str(), options.port, options.broadcastTarget.c_str());
        return 1;
    }
    // Prints the port asked of the simulator, not the option: with --port 0 the option would still
    // read 0. The line appears even with --quiet, so a calling program can learn the port.
    std::printf("listening on %s:%u\n", options.bindAddress.c_str(), simulator.Port());
    // Standard output is usually fully buffered when it is a pipe, so without the flush a reader
    // could wait for this line until the process ends.
    std::fflush(stdout);
    if (!quiet) std::fprintf(stderr, "sim: %zu devices; SIGINT or SIGTERM stops\n", count);

    int received = 0;
    // The main thread sleeps here until a stop signal comes. sigwait consumes the signal, so its
    // default action of ending the process does not happen and the shutdown below can run.
    sigwait(&stopSignals, &received);
    simulator.Stop();

    if (!quiet) {
        const vexor::sim::SimCounters counters = simulator.Counters();
        // The casts make each counter match %llu whatever its own integer width.
        std::fprintf(
            stderr,
            "sim: stopped by signal %d: %llu probes, %llu requests, %llu replies, %llu answers, "
            "%llu ignored\n",
            received, static_cast<unsigned long long>(counters.probes),
            static_cast<unsigned long long>(counters.requests), static_cast<unsigned long long>(counters.replies),
            static_cast<unsigned long long>(counters.answers), static_cast<unsigned long long>(counters.ignored));
    }
    return 0;
}
