#include "workflow/text_ops.h"

#include <cstddef>
#include <string_view>

namespace vexor {
namespace {

constexpr std::int64_t kLongMax = 2147483647;  // long on the platform the device tools came from
constexpr std::int64_t kLongMin = -kLongMax - 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atol's reading of the number at the start of text. Out-of-range numbers saturate
// at the limits of a 32-bit long, as strtol does, instead of overflowing: a digit
// string of any length is safe, and "99999999999" reads as 2147483647 (byte 0xFF)
// just as the original 32-bit atol gave it.
std::int64_t ReadLong(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The magnitude never grows past kLongMax + 1, so it stays far inside int64.
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLongMax + 1) {
            magnitude = kLongMax + 1;
        }
    }
    if (negative) {
        return magnitude > -kLongMin ? kLongMin : -magnitude;
    }
    return magnitude > kLongMax ? kLongMax : magnitude;
}

std::uint8_t LowByte(std::int64_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFFu);
}

}  // namespace

int SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& parts) {
    parts.clear();
    std::size_t start = 0;
    if (!separator.empty()) {
        for (std::size_t found = text.find(separator, start); found != std::string::npos;
             found = text.find(separator, start)) {
            parts.emplace_back(text, start, found - start);
            start = found + separator.size();
        }
    }
    if (start < text.size()) {
        parts.emplace_back(text, start);
    }
    return static_cast<int>(parts.size());
}

int ParseDottedQuad(const std::string& text, std::uint8_t out[4]) {
    std::vector<std::string> parts;
    if (SplitText(text, ".", parts) != 4) {
        return 0;
    }
    // Digits, blanks and signs are ASCII in every wire charset, so the UTF-8 text reads
    // the same as its wire form would.
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = LowByte(ReadLong(parts[i]));
    }
    return 1;
}

int ParseMacText(const std::string& text, std::uint8_t out[6]) {
    std::vector<std::string> parts;
    if (SplitText(text, ":", parts) != 6) {
        return 0;
    }
    constexpr std::string_view kDigits = "0123456789abcdef";
    for (std::size_t i = 0; i < 6; ++i) {
        // Unsigned so that an overlong part wraps instead of overflowing; the low byte
        // is the last two digits either way. Bytes of a multi-byte character are never
        // in the table, so skipping byte by byte skips whole characters.
        std::uint32_t value = 0;
        for (const char c : parts[i]) {
            const std::size_t digit = kDigits.find(c);
            if (digit != std::string_view::npos) {
                value = value * 16u + static_cast<std::uint32_t>(digit);
            }
        }
        out[i] = static_cast<std::uint8_t>(value & 0xFFu);
    }
    return 1;
}

bool IsEmptyText(const std::string& text) {
    return text.empty();
}

void ParseAddressText(const std::string& text, std::uint8_t out[4], int count) {
    std::string_view rest = text;
    for (int i = 0; i < count; ++i) {
        const std::size_t dot = rest.find('.');
        if (rest.empty() || dot == std::string_view::npos || dot == 0) {
            continue;
        }
        if (i < 4) {
            out[i] = LowByte(ReadLong(rest));
        }
        rest.remove_prefix(dot + 1);
    }
    out[3] = LowByte(ReadLong(rest));
}

}  // namespace vexor
