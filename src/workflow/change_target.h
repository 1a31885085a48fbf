#pragma once

#include "discovery/device_record.h"
#include "discovery/packet.h"
#include "platform/ipv4.h"

#include <string>

namespace vexor {

// The recorder to change, as the search that listed it saw it. Everything the requests
// send back unchanged (name, web port, further addresses) comes from `record`'s bytes.
struct ChangeTarget {
    DeviceRecord record;
    Ipv4 localAddress;         // of the interface through which it answered
    Ipv4 destination;          // its own address, or the broadcast target of that interface

    std::string MacText() const;
    std::string IpText() const;
};

// What a change gives the recorder. The journal records it as well as the change sends it,
// which is why it stands apart from the change itself.
struct NewSettings {
    bool dhcp = false;
    Ipv4 ip;
    Ipv4 netmask;
    Ipv4 gateway;

    // The settings a recorder reports in its description (its address mode aside from DHCP).
    static NewSettings Of(const DeviceInfo& info);
};

}  // namespace vexor
