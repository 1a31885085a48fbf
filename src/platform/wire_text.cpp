/*
 * Converts between UTF-8 and a named charset through iconv, while UTF-8 itself takes a shorter
 * path that only checks or repairs the bytes. Outgoing text is strict: one character that fails to
 * convert rejects the whole text. Incoming text is lenient and yields a string whatever the bytes
 * are. Each conversion opens its own iconv handle, so no shift state carries over from one call to
 * the next.
 */
#include "platform/wire_text.h"

#include <cerrno>
#include <iconv.h>
#include <strings.h>
#include <vector>

namespace vexor {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsUtf8Name(std::string_view charset) {
    // The comparison covers only as many characters as `charset` has, so "UTF" or an empty name
    // would match without the size check.
    return strncasecmp(charset.data(), "UTF-8", charset.size()) == 0 && charset.size() == 5;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
    // Reads the first byte unchecked, so callers pass only non-empty text.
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
    // Rejects overlong forms, values past the Unicode range and surrogates. C0 80 decodes to 0,
    // below the minimum 0x80, and gives 0; E2 82 AC decodes to 0x20AC and gives 3.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t n = Utf8SequenceLength(text);
        if (n == 0) {
            out += kReplacement;
            // Only one byte is skipped, so a valid character right after a bad byte survives. A
            // cut-off E2 82 becomes two replacement characters.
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

class Converter {
public:
    Converter(std::string_view to, std::string_view from)
        : handle_(iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    // A copy would close the same handle twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts everything; on an invalid or unconvertible input byte either stops
    // (returns false) or, with `replace`, writes U+FFFD and skips the byte.
    bool Convert(std::string_view input, std::string& output, bool replace) {
        // Room for four output bytes per input byte plus 16, so 3 bytes get 28. It is a working
        // size, not a limit: on E2BIG the loop goes on with the buffer empty again.
        std::vector<char> buffer(input.size() * 4 + 16);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        while (inLeft > 0) {
            char* out = buffer.data();
            size_t outLeft = buffer.size();
            const size_t rc = iconv(handle_, &in, &inLeft, &out, &outLeft);
            // Appended before the result is checked, because iconv may have converted part of the
            // input before it stopped.
            output.append(buffer.data(), buffer.size() - outLeft);
            if (rc != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (!replace) return false;
            output += kReplacement;
            ++in;
            --inLeft;
            // Puts the handle back in its initial shift state, so the bytes after the skipped one
            // are not read in a state left by the bad input.
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t handle_;
};

}  // namespace

bool IsKnownCharset(std::string_view charset) {
    if (IsUtf8Name(charset)) return true;
    return Converter("UTF-8", charset).ok();
}

std::optional<std::string> ToWireText(std::string_view text, std::string_view charset) {
    if (IsUtf8Name(charset)) {
        if (!IsValidUtf8(text)) return std::nullopt;
        return std::string(text);
    }
    Converter converter(charset, "UTF-8");
    std::string out;
    // Whatever was converted before a failure is dropped with `out`.
    if (!converter.ok() || !converter.Convert(text, out, false)) return std::nullopt;
    return out;
}

std::string FromWireText(std::string_view wire, std::string_view charset) {
    if (IsUtf8Name(charset)) return SanitizeUtf8(wire);
    Converter converter("UTF-8", charset);
    std::string out;
    // With a charset iconv cannot open, the bytes are read as UTF-8 rather than lost.
    if (!converter.ok()) return SanitizeUtf8(wire);
    converter.Convert(wire, out, true);
    return out;
}

}  // namespace vexor
