// The address readers and the wire-text conversion, on any text: the input up to its first zero
// byte.

#include "discovery/accessors.h"
#include "fuzz_support.h"
#include "platform/ipv4.h"
#include "platform/wire_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace vexor;
using fuzz::Require;

// What the address readers of the settings change and of the command line accept, they give back
// in the same words (a dotted quad) or as the same bytes (a hardware address).
void CheckIpv4Text(const std::string& text) {
    const auto address = Ipv4::Parse(text);
    if (!address) return;
    Require(address->ToString() == text);
}

void CheckMacText(const std::string& text) {
    const auto mac = ParseMac(text);
    if (!mac) return;
    Require(text.size() == 12 || text.size() == 17);
    const auto again = ParseMac(FormatMac(mac->data()));
    Require(again.has_value() && *again == *mac);
}

// Number of code points of valid UTF-8, and whether every one fits in Latin-1.
std::size_t CodePoints(std::string_view utf8, bool& latin1) {
    std::size_t count = 0;
    latin1 = true;
    for (std::size_t i = 0; i < utf8.size(); ++count) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead >= 0xC4) latin1 = false;
        i += length;
    }
    return count;
}

void CheckWireText(const std::string& text) {
    for (const std::string_view charset : fuzz::kReplyCharsets) {
        const std::string shown = FromWireText(text, charset);
        Require(fuzz::IsValidUtf8(shown));
        Require(shown.size() <= 3 * text.size());
    }

    const bool valid = fuzz::IsValidUtf8(text);
    const std::optional<std::string> wire = ToWireText(text, "UTF-8");
    Require(wire.has_value() == valid);
    if (valid) {
        Require(*wire == text);
        Require(FromWireText(*wire, "UTF-8") == text);
    } else {
        Require(FromWireText(text, "UTF-8") != text);
        Require(!ToWireText(text, "ISO-8859-1").has_value());
        return;
    }

    bool latin1 = true;
    const std::size_t codePoints = CodePoints(text, latin1);
    const auto latin = ToWireText(text, "ISO-8859-1");
    Require(latin.has_value() == latin1);
    if (latin) {
        Require(latin->size() == codePoints);
        Require(FromWireText(*latin, "ISO-8859-1") == text);
    }
    if (const auto windows = ToWireText(text, "CP1252")) Require(FromWireText(*windows, "CP1252") == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexor::fuzz::KeepCharsetsLoaded();
    const std::string_view input = fuzz::AsText(data, size);
    const std::string text(input.substr(0, input.find('\0')));

    CheckIpv4Text(text);
    CheckMacText(text);
    CheckWireText(text);
    return 0;
}
