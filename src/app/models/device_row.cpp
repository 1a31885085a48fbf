/*
 * Converts the core's device views into rows of Qt types. Records and finished searches are first
 * turned into views, and RowOfView then does the conversion for both, so a field added to the row
 * is filled in one place.
 */
#include "models/device_row.h"

#include "discovery/device_view.h"

#include <cstddef>

namespace vexor {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

DeviceRow RowOfView(const DeviceView& view) {
    DeviceRow row;
    row.mac = Text(view.mac);
    row.name = Text(view.name);
    row.model = Text(view.model);
    row.ip = Text(view.ip);
    row.netmask = Text(view.netmask);
    row.gateway = Text(view.gateway);
    row.mode = Text(view.mode);
    row.webPort = QString::number(view.webPort);
    row.interfaceAddress = Text(view.localAddress);
    row.ipValue = view.ipValue.Host();
    row.netmaskValue = view.netmaskValue.Host();
    row.gatewayValue = view.gatewayValue.Host();
    row.webPortValue = view.webPort;
    row.protocolVersion = view.protocolVersion;
    row.dhcp = view.dhcp;
    row.recorder = view.isRecorder;
    return row;
}

DeviceRow RowOfRecord(const DeviceRecord& record, const std::string& localAddress, const std::string& charset) {
    return RowOfView(ViewOfRecord(record, localAddress, charset));
}

std::vector<DeviceRow> RowsOfSearch(const DeviceSearcher& searcher, const std::atomic<int>& keepGoing) {
    const std::vector<DeviceView> views = ViewsOfSearch(searcher);
    std::vector<DeviceRow> rows;
    rows.reserve(views.size());
    for (const DeviceView& view : views) {
        // Read before each row, so a stop after three rows returns those three. The views were all
        // built before the loop. A short result looks like a full one, so a caller that must know
        // has to read the flag itself.
        if (keepGoing.load(std::memory_order_acquire) == 0) {
            break;
        }
        rows.push_back(RowOfView(view));
    }
    return rows;
}

}  // namespace vexor
