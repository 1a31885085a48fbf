#pragma once

#include "cli_context.h"

#include <string>

namespace vexor::cli {

struct InventoryArgs {
    std::string format = "json";  // json, csv or html
    std::string output;           // a file; empty: standard output
    std::string site, note;
    std::string since;  // ISO 8601 UTC: the changes of the journal from then on; empty: from now
};

// Searches and writes the site snapshot, the recorders as CSV, or the handover report.
int RunInventoryCommand(CliContext& context, const InventoryArgs& args);

struct DiffArgs {
    std::string older;
    std::string newer;  // empty: a fresh search
    std::string format = "table";  // table or json
};

// Compares two snapshots by hardware address; exit 0 when nothing differs, kSitesDiffer when
// something does, kUsage when a file is no snapshot this program reads.
int RunDiffCommand(CliContext& context, const DiffArgs& args);

}  // namespace vexor::cli
