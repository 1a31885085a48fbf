#include "platform/wire_text.h"

#include "platform/utf8_text.h"

#include <cerrno>
#include <iconv.h>
#include <openssl/crypto.h>
#include <vector>

namespace vexor {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Converter {
public:
    Converter(std::string_view to, std::string_view from)
        : handle_(iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts everything; on an invalid or unconvertible input byte either stops
    // (returns false) or, with `replace`, writes U+FFFD and skips the byte. A stateful
    // charset (ISO-2022-JP) ends in its initial shift state, so that the text that
    // follows it on the wire is read as ASCII again.
    //
    // The text may be a password: the working buffer is wiped before it is freed, and
    // the output grows only by a copy that wipes what it leaves behind.
    bool Convert(std::string_view input, std::string& output, bool replace) {
        std::vector<char> buffer(input.size() * 4 + 16);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        bool ok = true;
        bool flushed = false;
        while (!flushed) {
            char* out = buffer.data();
            size_t outLeft = buffer.size();
            // With no input left, a null input asks for the sequence that returns to
            // the initial state.
            const bool flushing = inLeft == 0;
            const size_t rc = flushing ? iconv(handle_, nullptr, nullptr, &out, &outLeft)
                                       : iconv(handle_, &in, &inLeft, &out, &outLeft);
            Append(output, buffer.data(), buffer.size() - outLeft);
            if (rc != static_cast<size_t>(-1)) {
                flushed = flushing;
                continue;
            }
            if (errno == E2BIG) continue;
            if (flushing || !replace) {
                ok = false;
                break;
            }
            Append(output, kReplacement.data(), kReplacement.size());
            ++in;
            --inLeft;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        OPENSSL_cleanse(buffer.data(), buffer.size());
        return ok;
    }

private:
    static void Append(std::string& output, const char* bytes, size_t count) {
        if (output.size() + count > output.capacity()) {
            std::string larger;
            larger.reserve(2 * (output.size() + count));
            larger.append(output);
            OPENSSL_cleanse(output.data(), output.size());
            output.swap(larger);
        }
        output.append(bytes, count);
    }

    iconv_t handle_;
};

}  // namespace

bool IsKnownCharset(std::string_view charset) {
    if (IsUtf8CharsetName(charset)) return true;
    return Converter("UTF-8", charset).ok();
}

std::optional<std::string> ToWireText(std::string_view text, std::string_view charset) {
    if (IsUtf8CharsetName(charset)) {
        if (!IsValidUtf8(text)) return std::nullopt;
        return std::string(text);
    }
    Converter converter(charset, "UTF-8");
    if (!converter.ok()) return std::nullopt;
    if (HasTagCharacter(text)) return std::nullopt;
    // Built where it is returned, so that no moved-from copy of a password stays behind.
    std::optional<std::string> out(std::in_place);
    if (!converter.Convert(text, *out, false)) {
        OPENSSL_cleanse(out->data(), out->size());
        out.reset();
    }
    return out;
}

std::string FromWireText(std::string_view wire, std::string_view charset) {
    if (IsUtf8CharsetName(charset)) return SanitizeUtf8(wire);
    Converter converter("UTF-8", charset);
    std::string out;
    if (!converter.ok()) return SanitizeUtf8(wire);
    converter.Convert(wire, out, true);
    return out;
}

}  // namespace vexor
