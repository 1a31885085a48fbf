// The text operations of the settings change and the wire-text conversion, on any text.
// The input is a text, optionally followed by a zero byte and a separator: the
// separator feeds SplitText and its length picks ParseAddressText's pass count.

#include "discovery/accessors.h"
#include "fuzz_support.h"
#include "platform/ipv4.h"
#include "platform/wire_text.h"
#include "workflow/text_ops.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vexor;
using fuzz::Require;

constexpr std::array<std::uint8_t, 6> kUntouched = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

void CheckSplit(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts{"left over"};
    const int count = SplitText(text, separator, parts);
    Require(count >= 0 && static_cast<std::size_t>(count) == parts.size());
    if (text.empty()) {
        Require(count == 0);
        return;
    }
    if (separator.empty()) {
        Require(count == 1 && parts[0] == text);
        return;
    }
    for (const auto& part : parts) Require(part.find(separator) == std::string::npos);
    // A separator at the very end is the only thing the parts do not give back.
    const std::string joined = Join(parts, separator);
    Require(joined == text || joined + separator == text);
}

int PartCount(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    return SplitText(text, separator, parts);
}

std::vector<std::string> Parts(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    SplitText(text, separator, parts);
    return parts;
}

bool AllOf(const std::string& part, std::string_view alphabet, std::size_t minLength, std::size_t maxLength) {
    return part.size() >= minLength && part.size() <= maxLength &&
           part.find_first_not_of(alphabet) == std::string::npos;
}

bool NoneOf(const std::string& part, std::string_view alphabet) {
    return part.find_first_of(alphabet) == std::string::npos;
}

constexpr std::string_view kDecimal = "0123456789";
constexpr std::string_view kHex = "0123456789abcdef";

unsigned ValueOf(const std::string& digits, unsigned base) {
    unsigned value = 0;
    for (const char c : digits) value = value * base + static_cast<unsigned>(kHex.find(c));
    return value;
}

void CheckDottedQuad(const std::string& text) {
    std::uint8_t out[4];
    std::copy_n(kUntouched.begin(), 4, out);
    const int result = ParseDottedQuad(text, out);
    Require(result == (PartCount(text, ".") == 4 ? 1 : 0));
    if (result == 0) {
        Require(std::equal(out, out + 4, kUntouched.begin()));
        return;
    }
    const auto parts = Parts(text, ".");
    for (std::size_t i = 0; i < 4; ++i) {
        if (AllOf(parts[i], kDecimal, 1, 3) && ValueOf(parts[i], 10) <= 255) Require(out[i] == ValueOf(parts[i], 10));
        if (NoneOf(parts[i], kDecimal)) Require(out[i] == 0);
    }
    std::uint8_t again[4] = {};
    Require(ParseDottedQuad(Ipv4::FromBytes(out).ToString(), again) == 1 && std::equal(out, out + 4, again));
}

void CheckMacText(const std::string& text) {
    std::uint8_t out[6];
    std::copy(kUntouched.begin(), kUntouched.end(), out);
    const int result = ParseMacText(text, out);
    Require(result == (PartCount(text, ":") == 6 ? 1 : 0));
    if (result == 0) {
        Require(std::equal(out, out + 6, kUntouched.begin()));
        return;
    }
    const auto parts = Parts(text, ":");
    for (std::size_t i = 0; i < 6; ++i) {
        if (AllOf(parts[i], kHex, 1, 2)) Require(out[i] == ValueOf(parts[i], 16));
        if (NoneOf(parts[i], kHex)) Require(out[i] == 0);
    }
    std::uint8_t again[6] = {};
    Require(ParseMacText(FormatMac(out), again) == 1 && std::equal(out, out + 6, again));
}

void CheckAddressText(const std::string& text, int count) {
    std::uint8_t out[4];
    std::copy_n(kUntouched.begin(), 4, out);
    ParseAddressText(text, out, count);
    // Pass i is the only writer of byte i (the last byte aside), so later bytes keep
    // whatever the caller had there.
    for (int i = std::max(count, 0); i < 3; ++i) Require(out[i] == kUntouched[static_cast<std::size_t>(i)]);

    // On a well-formed "a.b.c.d" both readings of an address agree.
    const auto parts = Parts(text, ".");
    const bool wellFormed = parts.size() == 4 && text.back() != '.' &&
                            std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
    if (wellFormed) {
        std::uint8_t full[4];
        std::copy_n(kUntouched.begin(), 4, full);
        ParseAddressText(text, full, 4);
        std::uint8_t quad[4] = {};
        Require(ParseDottedQuad(text, quad) == 1 && std::equal(full, full + 4, quad));
    }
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
    const std::size_t zero = input.find('\0');
    const std::string text(input.substr(0, zero));
    const std::string separator = zero == std::string_view::npos ? "." : std::string(input.substr(zero + 1));

    CheckSplit(text, separator);
    CheckSplit(text, ".");
    CheckSplit(text, ":");
    CheckDottedQuad(text);
    CheckMacText(text);
    Require(IsEmptyText(text) == text.empty());
    CheckAddressText(text, 4);
    CheckAddressText(text, static_cast<int>(separator.size() % 7));
    CheckWireText(text);
    return 0;
}
