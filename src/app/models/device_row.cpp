#include "models/device_row.h"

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

}  // namespace

DeviceRow RowOfRecord(const DeviceRecord& record, const std::string& localAddress, const std::string& charset) {
    const DeviceInfo& info = record.info;
    const std::uint8_t* bytes = info.data();
    DeviceRow row;
    row.mac = Text(FormatMac(bytes + info::kMacAddress));
    row.name = Text(DeviceNameText(info, charset));
    row.model = Text(ModelNameText(info, charset));
    row.ip = Text(FormatIpv4(bytes + info::kIpAddress));
    row.netmask = Text(FormatIpv4(bytes + info::kNetmask));
    row.gateway = Text(FormatIpv4(bytes + info::kGateway));
    row.mode = Text(ModeText(info));
    row.webPort = Text(WebPortText(info));
    row.interfaceAddress = Text(localAddress);
    row.ipValue = Packed(bytes + info::kIpAddress);
    row.netmaskValue = Packed(bytes + info::kNetmask);
    row.gatewayValue = Packed(bytes + info::kGateway);
    row.webPortValue = row.webPort.toInt();
    row.protocolVersion = record.protocolVersion;
    row.dhcp = bytes[info::kDhcpEnabled] != 0;
    return row;
}

std::vector<DeviceRow> RowsOfSearch(const DeviceSearcher& searcher, const std::atomic<int>& keepGoing) {
    std::vector<DeviceRow> rows;
    rows.reserve(static_cast<std::size_t>(searcher.deviceCount));
    for (int i = 0; i < searcher.deviceCount; ++i) {
        if (keepGoing.load(std::memory_order_acquire) == 0) {
            break;
        }
        if (searcher.records[static_cast<std::size_t>(i)].isUnique != 0) {
            const DeviceRecord& record = searcher.records[static_cast<std::size_t>(i)];
            const auto k = static_cast<std::size_t>(record.interfaceIndex);
            const bool known = k < searcher.endpoints.size() && searcher.endpoints[k];
            rows.push_back(
                RowOfRecord(record, known ? searcher.endpoints[k]->localAddress() : std::string(), searcher.options().charset));
        }
    }
    return rows;
}

}  // namespace vexor
