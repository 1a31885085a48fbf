#pragma once

#include <QString>

#include <atomic>
#include <string>
#include <vector>

namespace vexor {

class DeviceSearcher;
struct DeviceRecord;

// One recorder as the list shows it: display texts and the values they sort by. A row is
// known by its hardware address (`mac`), never by its address text, which several recorders
// may share.
struct DeviceRow {
    QString mac;
    QString name;
    QString model;
    QString ip;
    QString netmask;
    QString gateway;
    QString mode;  // "DHCP", "Static IP", "PPPoE" or empty, as the recorder reports it
    QString webPort;
    QString interfaceAddress;  // the local address through which it answered
    quint32 ipValue = 0;
    quint32 netmaskValue = 0;
    quint32 gatewayValue = 0;
    int webPortValue = 0;
    int protocolVersion = 0;
    bool dhcp = false;      // the recorder's own DHCP byte, which decides the panel's choice
    bool recorder = false;  // of the models the list shows by default

    bool operator==(const DeviceRow& other) const = default;
};

struct DeviceView;

// The core's view of a device, in the list's types.
DeviceRow RowOfView(const DeviceView& view);

// One record as the list shows it; `localAddress` is the address of the interface it answered
// through, `charset` the one its names are written in.
DeviceRow RowOfRecord(const DeviceRecord& record, const std::string& localAddress, const std::string& charset);

// The rows of a finished search: every record that stands for its hardware address, in
// table order. Gives up, with what it has, as soon as `keepGoing` reads 0.
std::vector<DeviceRow> RowsOfSearch(const DeviceSearcher& searcher, const std::atomic<int>& keepGoing);

}  // namespace vexor
