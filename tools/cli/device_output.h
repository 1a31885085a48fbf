#pragma once

#include "discovery/device_searcher.h"

#include <ostream>
#include <string>
#include <vector>

namespace vexor::cli {

// One found device as the CLI prints it; the texts are those of the accessors.
struct DeviceRow {
    std::string name, model, ip, netmask, gateway, mac, mode;
    int webPort = 0;
    int protocolVersion = 0;
    std::string localAddress;  // the interface address through which it answered
};

DeviceRow MakeRow(const DeviceSearcher& searcher, int i);

// The rows the window would list (unique records whose model begins with "VXR", in
// table order), or with `all` every unique record.
std::vector<DeviceRow> ListedRows(const DeviceSearcher& searcher, bool all);

void PrintTable(std::ostream& out, const std::vector<DeviceRow>& rows);
void PrintJson(std::ostream& out, const std::vector<DeviceRow>& rows);
void PrintCsv(std::ostream& out, const std::vector<DeviceRow>& rows);

}  // namespace vexor::cli
