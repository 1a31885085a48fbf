#pragma once

#include "discovery/device_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexor {

class DeviceSearcher;

// "%d.%d.%d.%d" over four bytes, first byte first.
std::string FormatIpv4(const std::uint8_t* bytes);
// "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x" over six bytes.
std::string FormatMac(const std::uint8_t* bytes);
// A hardware address as people write it: "aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF" or
// "aabbccddeeff", in any case, one separator throughout. Nullopt for anything else.
std::optional<MacBytes> ParseMac(std::string_view text);

// The text with control characters (C0, DEL and the C1 range of valid UTF-8) shown as '?':
// names come from the network, and one holding an escape sequence must not reach a terminal.
std::string ControlFreeText(const std::string& text);

// Whether a model name is one of the recorders that the list shows by default.
bool IsRecorderModel(const std::string& model);

// Every field of record i as text. The caller keeps i within 0..deviceCount-1.
std::string GetDeviceName(int i, const DeviceSearcher& searcher);
std::string GetModelName(int i, const DeviceSearcher& searcher);
std::string GetIpText(int i, const DeviceSearcher& searcher);
std::string GetNetmaskText(int i, const DeviceSearcher& searcher);
std::string GetGatewayText(int i, const DeviceSearcher& searcher);
std::string GetExtraAddress1Text(int i, const DeviceSearcher& searcher);
std::string GetExtraAddress2Text(int i, const DeviceSearcher& searcher);
std::string GetMacText(int i, const DeviceSearcher& searcher);
std::string GetModeText(int i, const DeviceSearcher& searcher);
std::string GetWebPortText(int i, const DeviceSearcher& searcher);

// The same texts from a device description alone, for a record that stands in no
// searcher's table, such as a reply published while the search runs.
std::string DeviceNameText(const DeviceInfo& info, const std::string& charset);
std::string ModelNameText(const DeviceInfo& info, const std::string& charset);
std::string ModeText(const DeviceInfo& info);
std::string WebPortText(const DeviceInfo& info);

}  // namespace vexor
