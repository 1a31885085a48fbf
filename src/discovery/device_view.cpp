/*
 * Turns a stored reply into the texts, numbers and flags that the lists show. ViewOfRecord reads
 * the device's raw info bytes at fixed offsets and takes from its caller what those bytes cannot
 * tell: the local address and the character set.
 */
#include "discovery/device_view.h"

#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "discovery/packet.h"

namespace vexor {

std::string ModeWords(AddressMode mode) {
    switch (mode) {
        case AddressMode::Static:
            return "Static IP";
        case AddressMode::Dhcp:
            return "DHCP";
        case AddressMode::Pppoe:
            return "PPPoE";
        // None leaves the switch instead of a default label, so a compiler can still warn about a
        // new mode; a value outside the enumeration ends at "none" too.
        case AddressMode::None:
            break;
    }
    return "none";
}

std::string WebAddress(const std::string& ip, int webPort) {
    if (ip.empty() || webPort <= 0) return {};
    std::string address = "http://" + ip;
    if (webPort != 80) address += ':' + std::to_string(webPort);
    return address;
}

// localInterface stays empty here: neither the record nor the arguments name the network device.
DeviceView ViewOfRecord(const DeviceRecord& record, const std::string& localAddress, const std::string& charset) {
    const DeviceInfo& info = record.info;
    const std::uint8_t* bytes = info.data();
    DeviceView view;
    view.name = DeviceNameText(info, charset);
    view.nameHex = DeviceNameHex(info);
    view.model = ModelNameText(info, charset);
    view.mac = FormatMac(bytes + info::kMacAddress);
    view.ipValue = Ipv4::FromBytes(bytes + info::kIpAddress);
    view.netmaskValue = Ipv4::FromBytes(bytes + info::kNetmask);
    view.gatewayValue = Ipv4::FromBytes(bytes + info::kGateway);
    // The texts come from the same values the lists sort by, so the two cannot disagree.
    view.ip = view.ipValue.ToString();
    view.netmask = view.netmaskValue.ToString();
    view.gateway = view.gatewayValue.ToString();
    view.mode = AddressModeOf(info);
    view.webPort = GetLe16(bytes + info::kWebPort);
    view.protocolVersion = record.protocolVersion;
    view.localAddress = localAddress;
    view.dhcp = bytes[info::kDhcpEnabled] != 0;
    // Judged from the converted text, so model has to be set first.
    view.isRecorder = IsRecorderModel(view.model);
    return view;
}

std::vector<DeviceView> ViewsOfSearch(const DeviceSearcher& searcher) {
    return searcher.Views();
}

}  // namespace vexor
