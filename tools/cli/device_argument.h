#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vexor::cli {

// A hardware address as a person types it: "aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF"
// or "aabbccddeeff", in any case, one separator throughout. Nullopt for anything else.
std::optional<std::array<std::uint8_t, 6>> ParseMacArgument(const std::string& text);

// A dotted-quad IPv4 address: four decimal numbers, as inet_pton reads them.
bool IsIpv4Argument(const std::string& text);

}  // namespace vexor::cli
