#include "platform/utf8_text.h"

#include <cctype>

namespace vexor {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return 1;
    size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        value = b0 & 0x07;
    } else
        return 0;
    if (s.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool IsUtf8CharsetName(std::string_view charset) {
    constexpr std::string_view kName = "utf-8";
    if (charset.size() != kName.size()) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(charset[i])) != kName[i]) return false;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    // Room for a replacement of every byte: a string that grows leaves its old copy
    // behind in freed memory.
    out.reserve(text.size() * kReplacement.size());
    while (!text.empty()) {
        const size_t n = Utf8SequenceLength(text);
        if (n == 0) {
            out += kReplacement;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t n = Utf8SequenceLength(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

bool HasTagCharacter(std::string_view text) {
    // U+E0000 to U+E007F are F3 A0 80 80 to F3 A0 81 BF.
    for (std::size_t i = 0; i + 3 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xF3 && static_cast<unsigned char>(text[i + 1]) == 0xA0 &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace vexor
