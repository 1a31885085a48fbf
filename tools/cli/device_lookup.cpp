/*
 * Resolves a DEVICE argument to one hardware address from the rows a search has already collected,
 * and reports why when it cannot. The lookup itself prints nothing: it returns an exit code and a
 * message, which the reporting function writes out. Both must get the same `all`, or the diagnosis
 * would judge a different list from the one searched.
 */
#include "device_lookup.h"

#include "cli_context.h"
#include "device_output.h"
#include "discovery/accessors.h"
#include "interface_output.h"

#include <iostream>

namespace vexor::cli {

DeviceLookup LookupDevice(const DeviceSearcher& searcher, const std::string& device, bool all) {
    const auto mac = ParseMac(device);
    const std::string macText = mac ? FormatMac(mac->data()) : std::string();
    std::vector<std::string> matches;
    for (const auto& row : ListedRows(searcher, all)) {
        // A hardware address is compared in FormatMac's spelling, not as typed; anything else must
        // equal the row's IP text exactly, so a malformed argument simply ends as not found.
        if (mac ? row.mac == macText : row.ip == device) matches.push_back(row.mac);
    }

    DeviceLookup lookup;
    if (matches.size() == 1) {
        lookup.mac = matches.front();
        return lookup;
    }
    if (matches.empty()) {
        lookup.exitCode = kNotFound;
        lookup.problem = "Device not found: " + device;
        // This second pass over the unfiltered rows only extends the message; the exit code stays
        // kNotFound.
        if (!all && !ListedRows(searcher, true).empty()) {
            for (const auto& row : ListedRows(searcher, true)) {
                if (mac ? row.mac == macText : row.ip == device) {
                    lookup.problem += " (it is not a recorder of the VXR range; add --all to use it anyway)";
                    break;
                }
            }
        }
        return lookup;
    }
    // Unicast would reach one of them at random and a broadcast all of them: only the
    // hardware address says which one is meant.
    lookup.exitCode = kUsage;
    lookup.problem = std::to_string(matches.size()) + " recorders answer at " + device + ":";
    for (const auto& each : matches) lookup.problem += " " + each;
    lookup.problem += "; name one by its hardware address";
    return lookup;
}

int ReportLookupFailure(const DeviceSearcher& searcher, const DeviceLookup& lookup, std::uint16_t port, bool all) {
    if (ListedRows(searcher, all).empty()) PrintEmptySearchDiagnosis(std::cerr, searcher.InterfaceReports(), port, all);
    std::cerr << "vexor-cli: " << PrintableText(lookup.problem) << "\n";
    return lookup.exitCode;
}

}  // namespace vexor::cli
