#include "commands.h"

#include "device_lookup.h"
#include "device_output.h"
#include "discovery/device_view.h"
#include "interface_output.h"
#include "platform/terminal.h"

#include <iostream>

namespace vexor::cli {

int RunSearchCommand(CliContext& context, const SearchArgs& args) {
    DeviceSearcher searcher(context.searchOptions);
    if (!RunSearch(searcher)) {
        std::cerr << "vexor-cli: Check network Failed!\n";
        PrintInterfaceErrors(std::cerr, searcher.InterfaceReports());
        return kCheckNetwork;
    }
    const auto rows = ListedRows(searcher, args.all);
    if (args.format == "json") {
        PrintJson(std::cout, rows);
    } else if (args.format == "csv") {
        PrintCsv(std::cout, rows);
    } else {
        PrintTable(std::cout, rows);
    }
    // An empty list is an answer too, but people need to know which one: nothing was
    // searched, nothing answered, or what answered could not be heard or read.
    const auto reports = searcher.InterfaceReports();
    // How each skipped interface would listen comes from a trial socket, as in `interfaces --probe`.
    if (args.verbose) {
        PrintInterfaceTable(std::cerr, WithSearchResults(DescribeInterfaces(context.searchOptions.interfaces), reports),
                            true);
        std::uint64_t dropped = 0;
        for (const auto& report : reports) dropped += report.overflows;
        if (dropped > 0) {
            std::cerr << dropped
                      << " datagrams lost to a full receive buffer (see net.core.rmem_max): recorders may "
                         "be missing from the list\n";
        }
    }
    if (rows.empty()) PrintEmptySearchDiagnosis(std::cerr, reports, context.searchOptions.port, args.all);
    return kOk;
}

int RunOpenCommand(CliContext& context, const std::string& device, bool all) {
    DeviceSearcher searcher(context.searchOptions);
    if (!RunSearch(searcher)) {
        std::cerr << "vexor-cli: Check network Failed!\n";
        PrintInterfaceErrors(std::cerr, searcher.InterfaceReports());
        return kCheckNetwork;
    }
    const DeviceLookup named = LookupDevice(searcher, device, all);
    if (named.exitCode != 0) return ReportLookupFailure(searcher, named, context.searchOptions.port, all);
    const auto record = searcher.RecordByMac(named.mac);
    if (!record) {
        // The lookup read the same table, so this is only the guard of the dereference below.
        return ReportLookupFailure(searcher, {"", kNotFound, "Device not found: " + device}, context.searchOptions.port,
                                   all);
    }
    const DeviceView view = ViewOfRecord(*record, {}, {});
    if (view.webPort == 0) {
        std::cerr << "vexor-cli: " << device
                  << " reported no web port (0): it has no web pages to open, or serves them on a port it does not "
                     "tell\n";
        return kUsage;
    }
    const std::string url = WebAddress(view.ip, view.webPort);
    // A terminal shows the line at once; elsewhere it is written, and checked, at the end.
    std::cout << url << '\n';
    if (!OpenUrlInBrowser(url)) {
        std::cerr << "vexor-cli: Could not start a web browser; open the address above by hand.\n";
        return kNoBrowser;
    }
    return kOk;
}

}  // namespace vexor::cli
