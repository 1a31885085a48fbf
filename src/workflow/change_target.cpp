/*
 * Reads the addresses and the DHCP flag from fixed offsets in a recorder's description bytes, so
 * each call reflects what those bytes hold at that moment.
 */
#include "workflow/change_target.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"

namespace vexor {

std::string ChangeTarget::MacText() const {
    return FormatMac(record.info.data() + info::kMacAddress);
}

std::string ChangeTarget::IpText() const {
    return Ipv4::FromBytes(record.info.data() + info::kIpAddress).ToString();
}

NewSettings NewSettings::Of(const DeviceInfo& info) {
    NewSettings settings;
    // Any byte other than 1 counts as a fixed address.
    settings.dhcp = info[info::kDhcpEnabled] == 1;
    settings.ip = Ipv4::FromBytes(info.data() + info::kIpAddress);
    settings.netmask = Ipv4::FromBytes(info.data() + info::kNetmask);
    settings.gateway = Ipv4::FromBytes(info.data() + info::kGateway);
    return settings;
}

}  // namespace vexor
