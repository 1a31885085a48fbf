#pragma once

namespace vexor {

// How a device takes its address, read once from its description. The words for people belong
// to each front end (ModeWords for the CLI's and the reports' outputs, the window its own).
// None: the device's DHCP byte holds neither value and PPPoE is off, so it reports no mode.
enum class AddressMode { None, Static, Dhcp, Pppoe };

}  // namespace vexor
