#pragma once

#include "exit_codes.h"

#include "config/config_client.h"
#include "discovery/device_searcher.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexor::sim {
class Simulator;
}

namespace vexor::cli {

struct CommonOptions {
    std::vector<std::string> interfaces;
    int port = kProtocolPort;
    std::string target = "255.255.255.255";
    std::string charset = "UTF-8";
    bool demo = false;
    // How long each search listens; the protocol's 3 s unless a simulator answers sooner.
    int searchMs = 3000;
};

// What every subcommand shares: the search and client options, and in demo mode the
// simulated fleet that they point at.
class CliContext {
public:
    CliContext();
    ~CliContext();
    CliContext(const CliContext&) = delete;
    CliContext& operator=(const CliContext&) = delete;

    // Checks the options and starts the demo fleet; prints the reason and returns
    // false when it cannot.
    bool Prepare(const CommonOptions& options);

    SearchOptions searchOptions;
    ClientOptions clientOptions;

private:
    std::unique_ptr<sim::Simulator> demo_;
};

// Runs one search to its end, with a progress sign on standard error when that is
// a terminal. False when the search did not run (no probe could be sent).
bool RunSearch(DeviceSearcher& searcher);


}  // namespace vexor::cli
