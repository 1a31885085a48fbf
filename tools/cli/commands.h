#pragma once

#include "cli_context.h"

#include <optional>
#include <string>

namespace vexor::cli {

struct SearchArgs {
    bool all = false;
    std::string format = "table";
};

struct SetArgs {
    std::string device;
    std::string ip, netmask, gateway;
    bool dhcp = false;
    std::string user;
    bool userGiven = false;
    bool passwordStdin = false;
    bool noWait = false;
    bool all = false;  // any device the search found, not only the listed recorders
    // The time the recorder is given to take over its settings before the verifying
    // search; the recorders' own 20 s unless a simulator needs less.
    std::optional<int> settleMs;
};

int RunSearchCommand(CliContext& context, const SearchArgs& args);
int RunSetCommand(CliContext& context, const SetArgs& args);
int RunOpenCommand(CliContext& context, const std::string& device, bool all);

// The device's web address: its IP text, and ":" and the port unless that is 80.
std::string WebAddress(const std::string& ipText, const std::string& portText);

}  // namespace vexor::cli
