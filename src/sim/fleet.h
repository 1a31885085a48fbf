#pragma once

#include "sim/sim_device.h"

#include <string>
#include <vector>

namespace vexor::sim {

// A fleet file is a JSON array of device objects. Every key may be left out:
//   name, model            text (at most 64 and 70 bytes)
//   mac                    "02:4e:7a:00:00:01"
//   ip, netmask, gateway,
//   extra1, extra2         dotted IPv4 text
//   mode                   "static", "dhcp", "pppoe" or "none"
//   linkFlags, dhcpByte    raw description bytes 0..255, overriding what mode sets
//   webPort                1..65535
//   protocolVersion        1, 3, or 0 for a device that answers both probes
//   user, password         text
//   behaviour              see BehaviourName
//   clockSkew              seconds added to the device's clock
//   broadcast              true: answers by broadcast (a device in a foreign subnet)
// A device without a key gets what device number i of the file would get by default
// (MAC 02:4e:7a:00:00:i+1, address 192.168.1.10+i, and so on).
bool ParseFleet(const std::string& jsonText, std::vector<SimDevice>& out, std::string& error);
bool LoadFleet(const std::string& jsonPath, std::vector<SimDevice>& out, std::string& error);

// n recorders with distinct MACs and addresses, alternating protocol versions 1 and 3.
std::vector<SimDevice> GenerateFleet(int n);

// A handful of recorders that shows every case the window and the CLI handle.
std::vector<SimDevice> DemoFleet();

// The JSON form of a fleet, as ParseFleet reads it.
std::string FleetToJson(const std::vector<SimDevice>& fleet);

}  // namespace vexor::sim
