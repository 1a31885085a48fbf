#pragma once

#include "cli_context.h"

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
};

int RunSearchCommand(CliContext& context, const SearchArgs& args);
int RunSetCommand(CliContext& context, const SetArgs& args);
int RunOpenCommand(CliContext& context, const std::string& device);

// The device's web address: its IP text, and ":" and the port unless that is 80.
std::string WebAddress(const std::string& ipText, const std::string& portText);

}  // namespace vexor::cli
