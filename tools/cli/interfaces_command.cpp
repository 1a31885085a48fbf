#include "commands.h"

#include "interface_output.h"

#include <iostream>

namespace vexor::cli {

int RunInterfacesCommand(CliContext& context, const InterfacesArgs& args) {
    auto reports = DescribeInterfaces(context.searchOptions.interfaces);
    if (args.probe) {
        // What failed on the way is what this command is asked to show: it goes into
        // the report, not into an exit code.
        DeviceSearcher searcher(context.searchOptions);
        RunSearch(searcher);
        reports = WithSearchResults(std::move(reports), searcher.InterfaceReports());
    }
    if (args.format == "json") {
        PrintInterfaceJson(std::cout, reports, args.probe);
    } else {
        PrintInterfaceTable(std::cout, reports, args.probe);
    }
    return kOk;
}

}  // namespace vexor::cli
