#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexor {

// The 8-bit character set in which device names and credentials travel. Every text
// inside the program is UTF-8; this is the one place where the wire form differs.
inline constexpr std::string_view kDefaultWireCharset = "UTF-8";

bool IsKnownCharset(std::string_view charset);

// UTF-8 text to wire text; nullopt when a character has no form in the charset.
std::optional<std::string> ToWireText(std::string_view text, std::string_view charset = kDefaultWireCharset);

// Wire text to UTF-8. Bytes that are not valid in the charset become U+FFFD, so a
// device's garbage never reaches the screen as broken text.
std::string FromWireText(std::string_view wire, std::string_view charset = kDefaultWireCharset);

}  // namespace vexor
