/*
 * Turns the records of a finished or running search into display rows, each with the texts shown
 * and the numeric values behind them. RowsOfSearch walks the records in search order, keeps those
 * marked unique and has MakeRow fill one row from each.
 */
#include "device_row.h"

#include "discovery/accessors.h"
#include "discovery/device_searcher.h"

#include <cstddef>

namespace vexor {

namespace {

quint32 Packed(const std::uint8_t* bytes) {
    return (quint32{bytes[0]} << 24) | (quint32{bytes[1]} << 16) | (quint32{bytes[2]} << 8) | quint32{bytes[3]};
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

DeviceRow MakeRow(const DeviceSearcher& searcher, int i) {
    const DeviceRecord& record = searcher.records[static_cast<std::size_t>(i)];
    const std::uint8_t* info = record.info.data();
    DeviceRow row;
    row.mac = Text(GetMacText(i, searcher));
    row.name = Text(GetDeviceName(i, searcher));
    row.model = Text(GetModelName(i, searcher));
    row.ip = Text(GetIpText(i, searcher));
    row.netmask = Text(GetNetmaskText(i, searcher));
    row.gateway = Text(GetGatewayText(i, searcher));
    row.mode = Text(GetModeText(i, searcher));
    row.webPort = Text(GetWebPortText(i, searcher));
    // The cast to unsigned would turn a negative index into a huge one, so the size test covers
    // both ends; without an endpoint the interface address is left unset.
    const auto k = static_cast<std::size_t>(record.interfaceIndex);
    if (k < searcher.endpoints.size() && searcher.endpoints[k]) {
        row.interfaceAddress = Text(searcher.endpoints[k]->localAddress());
    }
    row.ipValue = Packed(info + info::kIpAddress);
    row.netmaskValue = Packed(info + info::kNetmask);
    row.gatewayValue = Packed(info + info::kGateway);
    // Parsed back from the text above; toInt gives 0 when that text is not a number.
    row.webPortValue = row.webPort.toInt();
    row.protocolVersion = record.protocolVersion;
    row.dhcp = info[info::kDhcpEnabled] != 0;
    return row;
}

}  // namespace

std::vector<DeviceRow> RowsOfSearch(const DeviceSearcher& searcher, const std::atomic<int>& keepGoing) {
    std::vector<DeviceRow> rows;
    rows.reserve(static_cast<std::size_t>(searcher.deviceCount));
    for (int i = 0; i < searcher.deviceCount; ++i) {
        // A cleared flag ends the walk between two records, and the rows built so far are still
        // returned.
        if (keepGoing.load(std::memory_order_acquire) == 0) {
            break;
        }
        if (searcher.records[static_cast<std::size_t>(i)].isUnique != 0) {
            rows.push_back(MakeRow(searcher, i));
        }
    }
    return rows;
}

}  // namespace vexor
