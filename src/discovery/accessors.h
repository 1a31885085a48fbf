#pragma once

#include "discovery/address_mode.h"
#include "discovery/device_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x" over six bytes.
std::string FormatMac(const std::uint8_t* bytes);
// A hardware address as people write it: "aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF" or
// "aabbccddeeff", in any case, one separator throughout. Nullopt for anything else.
std::optional<MacBytes> ParseMac(std::string_view text);

// The text with control characters (C0, DEL and the C1 range of valid UTF-8) and the directional
// formatting characters (U+202A..U+202E, U+2066..U+2069) shown as '?': names come from the network,
// and one holding an escape sequence must not reach a terminal, nor one holding an override turn
// the rest of a line (an address printed after it) backwards.
std::string ControlFreeText(const std::string& text);

// Whether a model name is one of the recorders that the list shows by default.
bool IsRecorderModel(const std::string& model);

// Lookups in a search's table (DeviceSearcher::Records()): only the records that stand for
// their hardware address count, texts compare exactly, and the first match wins; -1 when
// none does.
int FindIndexByMac(const std::vector<DeviceRecord>& table, const std::string& macText);
int FindInterfaceByIp(const std::vector<DeviceRecord>& table, const std::string& ipText);

// The texts of a device description that are not addresses; names are read in `charset`.
std::string DeviceNameText(const DeviceInfo& info, const std::string& charset);
std::string ModelNameText(const DeviceInfo& info, const std::string& charset);
// The device name's bytes up to its end (a NUL or the field's end), lowercase hex.
std::string DeviceNameHex(const DeviceInfo& info);
// PPPoE when the link flags say so (it keeps the DHCP byte off), else by the DHCP byte.
AddressMode AddressModeOf(const DeviceInfo& info);
std::string WebPortText(const DeviceInfo& info);

}  // namespace vexor
