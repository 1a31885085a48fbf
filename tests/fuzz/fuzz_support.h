#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <string>
#include <string_view>

namespace vexor::fuzz {

// The simulated device's credentials: the seed requests are built with them, so the
// decoder's acceptance paths are reachable from the committed corpus.
inline constexpr std::string_view kUser = "admin";
inline constexpr std::string_view kPassword = "Fz-pass:1";

// Wire charsets a reply's names are read in. The sequence number of a reply is read by
// no accessor, so its low byte is free to pick one; the seeds set it on purpose.
inline constexpr std::array<std::string_view, 5> kReplyCharsets = {"UTF-8", "ISO-8859-1", "CP1252", "SHIFT_JIS",
                                                                   "GBK"};

// glibc unloads a charset module when its last converter closes, and the library opens
// one converter per call, so without a converter held open here every input would
// reload the module from disk and the fuzzer would spend its time in the loader.
inline void KeepCharsetsLoaded() {
    static const auto converters = [] {
        std::array<iconv_t, 2 * kReplyCharsets.size()> open{};
        for (std::size_t k = 0; k < kReplyCharsets.size(); ++k) {
            const std::string charset(kReplyCharsets[k]);
            open[2 * k] = iconv_open("UTF-8", charset.c_str());
            open[2 * k + 1] = iconv_open(charset.c_str(), "UTF-8");
        }
        return open;
    }();
    (void)converters;
}

// A violated invariant must stop the run with a crash that libFuzzer records, also in
// builds where assert() is compiled out.
inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

// Written apart from the library's own check so that each checks the other.
inline bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace vexor::fuzz
