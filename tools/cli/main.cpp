#include "cli_context.h"
#include "commands.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

constexpr const char* kVersion = "2.4.1";

void AddCommonOptions(CLI::App& app, vexor::cli::CommonOptions& common) {
    app.add_option("--interface", common.interfaces,
                   "Local IPv4 address to search through (repeatable; default: every up, broadcast-capable IPv4 "
                   "interface)");
    app.add_option("--port", common.port, "UDP port of the recorders")->capture_default_str();
    app.add_option("--target", common.target, "Address the probes and requests are sent to")->capture_default_str();
    app.add_option("--charset", common.charset, "Character set of names and credentials on the wire")
        ->capture_default_str();
    app.add_flag("--demo", common.demo, "Use a simulated fleet on loopback instead of the network");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vexor::cli;

    CLI::App app{
        "vexor-cli: find network video recorders on the LAN, change their IP settings and open their web "
        "pages.\n\nExit codes: 0 done; 2 usage error or invalid input; 3 device not found; 4 check network "
        "failed; 5 login refused or unanswered; 6 network settings failed; 7 time out; 8 accepted but not "
        "seen with the new settings after the wait.",
        "vexor-cli"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    app.fallthrough();

    CommonOptions common;
    AddCommonOptions(app, common);

    SearchArgs search;
    auto* searchCommand = app.add_subcommand("search", "Search once (3 s) and list the recorders found");
    searchCommand->add_flag("--all", search.all, "List every device found, not only recorders of the VXR range");
    searchCommand->add_option("--format", search.format, "Output format")
        ->check(CLI::IsMember({"table", "json", "csv"}))
        ->capture_default_str();

    SetArgs set;
    auto* setCommand = app.add_subcommand("set", "Change the IP settings of a recorder");
    setCommand->add_option("DEVICE", set.device, "IP address or hardware address (aa:bb:cc:dd:ee:ff) of the recorder")
        ->required();
    auto* ip = setCommand->add_option("--ip", set.ip, "New IP address (A.B.C.D)");
    auto* netmask = setCommand->add_option("--netmask", set.netmask, "New netmask (A.B.C.D)");
    auto* gateway = setCommand->add_option("--gateway", set.gateway, "New gateway (A.B.C.D; default: unchanged)");
    auto* dhcp = setCommand->add_flag("--dhcp", set.dhcp, "Let the recorder take its address by DHCP");
    ip->needs(netmask)->excludes(dhcp);
    netmask->needs(ip)->excludes(dhcp);
    gateway->needs(ip);
    auto* user = setCommand->add_option("--user", set.user, "User name for the login (default: the saved default)");
    setCommand->add_flag("--password-stdin", set.passwordStdin,
                         "Read the password from the first line of standard input");
    setCommand->add_flag("--no-wait", set.noWait, "Do not wait for the recorder to take over the new settings");

    std::string openDevice;
    auto* openCommand = app.add_subcommand("open", "Open the web pages of a recorder in the browser");
    openCommand->add_option("DEVICE", openDevice, "IP address or hardware address of the recorder")->required();

    try {
        app.parse(argc, argv);
        if (*setCommand && !*dhcp && !*ip) throw CLI::ValidationError("set", "give --ip and --netmask, or --dhcp");
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return kOk;
    } catch (const CLI::CallForVersion&) {
        std::cout << kVersion << "\n";
        return kOk;
    } catch (const CLI::ParseError& error) {
        std::cerr << "vexor-cli: " << error.what() << "\nRun 'vexor-cli --help' for usage.\n";
        return kUsage;
    }
    set.userGiven = user->count() > 0;

    CliContext context;
    if (!context.Prepare(common)) return kUsage;
    if (*searchCommand) return RunSearchCommand(context, search);
    if (*setCommand) return RunSetCommand(context, set);
    return RunOpenCommand(context, openDevice);
}
