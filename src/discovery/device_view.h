#pragma once

#include "discovery/address_mode.h"
#include "discovery/device_record.h"
#include "platform/ipv4.h"

#include <string>
#include <vector>

namespace vexor {

class DeviceSearcher;

// One searched device as the lists show it, in the CLI and in the window alike: its texts as
// the accessors give them (names converted from the search's character set, control
// characters kept for each printer to show its way), the addresses as numbers to sort by,
// and whether it is a recorder that the lists show by default.
struct DeviceView {
    std::string name;
    std::string nameHex;  // the name's bytes on the wire, lowercase hex: the name exactly, whatever its charset
    std::string model;
    std::string mac;
    std::string ip, netmask, gateway;
    AddressMode mode = AddressMode::None;  // as the device reports it
    int webPort = 0;
    int protocolVersion = 0;
    std::string localAddress;    // the local address of the interface it answered through
    std::string localInterface;  // that interface's network device ("eth0"); empty where not known
    Ipv4 ipValue, netmaskValue, gatewayValue;
    bool dhcp = false;  // the device's own DHCP byte, which PPPoE hides from `mode`
    bool isRecorder = false;

    bool operator==(const DeviceView&) const = default;
};

// The columns of a CSV of devices, in the order the lists show them: the search's CSV has these,
// the site record's CSV these and then its own.
inline constexpr char kDeviceCsvHeader[] =
    "name,model,ip,netmask,gateway,mac,mode,webPort,protocolVersion,localAddress";

// The address mode in the words the CLI's outputs and the reports show people (the window has
// the same words, translated): "Static IP", "DHCP", "PPPoE", and "none" for a device that
// reports no mode.
std::string ModeWords(AddressMode mode);

// Where a browser finds a recorder's web pages: "http://IP", with ":PORT" unless the port is
// 80. Empty without an address or for port 0, which no browser can reach.
std::string WebAddress(const std::string& ip, int webPort);

DeviceView ViewOfRecord(const DeviceRecord& record, const std::string& localAddress, const std::string& charset);

// The views of the last finished search: every record that stands for its hardware address,
// in table order.
std::vector<DeviceView> ViewsOfSearch(const DeviceSearcher& searcher);

}  // namespace vexor
