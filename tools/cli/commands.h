#pragma once

#include "cli_context.h"

#include <optional>
#include <string>

namespace vexor::cli {

struct SearchArgs {
    bool all = false;
    std::string format = "table";
    bool verbose = false;  // what the search did on each interface, on standard error
};

struct InterfacesArgs {
    bool probe = false;  // run one search and show what it sent and received
    std::string format = "table";
};

struct WatchArgs {
    double interval = 15;  // seconds from the start of one search to the start of the next
    std::string format = "table";
    bool all = false;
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

struct BatchArgs {
    std::string plan;  // the CSV file
    bool dryRun = false;
    bool skipBad = false;
    std::string format = "table";
    std::string user;
    bool userGiven = false;
    bool passwordStdin = false;
    std::optional<int> settleMs;  // as for set
    std::string failedPlan;       // where the lines that did not end verified go, as a plan
    bool all = false;             // any device the search found, not only the listed recorders
};

struct JournalArgs {
    std::string since;  // ISO 8601 UTC; empty: the whole journal
    std::string format = "table";
};

int RunSearchCommand(CliContext& context, const SearchArgs& args);
// set and batch take SIGINT and SIGTERM through a StopRequest, which BlockStopSignals must
// have blocked before any thread started.
int RunSetCommand(CliContext& context, const SetArgs& args);
int RunOpenCommand(CliContext& context, const std::string& device, bool all);
int RunBatchCommand(CliContext& context, const BatchArgs& args);
int RunInterfacesCommand(CliContext& context, const InterfacesArgs& args);
// Reads the journal of changes only: no search, nothing sent.
int RunJournalCommand(const JournalArgs& args);
// Runs until SIGINT or SIGTERM, which BlockStopSignals must have blocked before any
// thread started.
int RunWatchCommand(CliContext& context, const WatchArgs& args);

}  // namespace vexor::cli
