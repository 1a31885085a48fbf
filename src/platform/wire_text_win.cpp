#include "platform/wire_text.h"

#include "platform/utf8_text.h"

#include <openssl/crypto.h>
#include <windows.h>

#include <cctype>
#include <climits>
#include <vector>

namespace vexor {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The code page that stands for ISO-2022-JP here: its JIS X 0208 characters are EUC-JP's two
// bytes less their high bits. Windows' own ISO-2022-JP pages (50220-50222) are missing on some
// systems (Wine), and they encode half-width katakana, which iconv refuses.
constexpr UINT kEucJp = 20932;
constexpr UINT kIso2022Jp = 0;  // no code page: converted here, over kEucJp

struct CharsetName {
    const char* name;
    UINT codePage;
};

// The names iconv knows for the charsets recorders use, with the code page that gives the same
// bytes. A name missing here, or whose code page the system lacks, is not offered.
constexpr CharsetName kCharsets[] = {
    {"ISO-8859-1", 28591},  {"LATIN1", 28591},      {"ISO-8859-2", 28592},   {"LATIN2", 28592},
    {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},   {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},   {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605}, {"LATIN-9", 28605},     {"WINDOWS-1250", 1250},  {"CP1250", 1250},
    {"WINDOWS-1251", 1251}, {"CP1251", 1251},       {"WINDOWS-1252", 1252},  {"CP1252", 1252},
    {"WINDOWS-1253", 1253}, {"CP1253", 1253},       {"WINDOWS-1254", 1254},  {"CP1254", 1254},
    {"WINDOWS-1255", 1255}, {"CP1255", 1255},       {"WINDOWS-1256", 1256},  {"CP1256", 1256},
    {"WINDOWS-1257", 1257}, {"CP1257", 1257},       {"WINDOWS-1258", 1258},  {"CP1258", 1258},
    {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"US-ASCII", 20127},     {"ASCII", 20127},
    {"SHIFT_JIS", 932},     {"SJIS", 932},          {"CP932", 932},          {"WINDOWS-31J", 932},
    {"EUC-JP", kEucJp},     {"ISO-2022-JP", kIso2022Jp}, {"GBK", 936},       {"CP936", 936},
    {"GB18030", 54936},     {"BIG5", 950},          {"CP950", 950},          {"EUC-KR", 949},
    {"CP949", 949},         {"UHC", 949},
};

bool SameName(std::string_view a, const char* b) {
    const std::string_view other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != other[i]) return false;
    }
    return true;
}

// The code page for a charset name; nullopt when not offered on this system.
std::optional<UINT> CodePageOf(std::string_view charset) {
    for (const CharsetName& each : kCharsets) {
        if (!SameName(charset, each.name)) continue;
        const UINT page = each.codePage == kIso2022Jp ? kEucJp : each.codePage;
        if (!IsValidCodePage(page)) return std::nullopt;
        return each.codePage;
    }
    return std::nullopt;
}

// Working buffers may hold a password: wiped before they are freed.
template <typename T>
class WipedBuffer {
public:
    explicit WipedBuffer(std::size_t size) : data_(size) {}
    ~WipedBuffer() { OPENSSL_cleanse(data_.data(), data_.size() * sizeof(T)); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    std::size_t size() const { return data_.size(); }
    void resize(std::size_t size) { data_.resize(size); }  // only ever smaller: no copy left behind

private:
    std::vector<T> data_;
};

// Appends, growing only by a copy that wipes what it leaves behind.
void Append(std::string& output, const char* bytes, std::size_t count) {
    if (output.size() + count > output.capacity()) {
        std::string larger;
        larger.reserve(2 * (output.size() + count));
        larger.append(output);
        OPENSSL_cleanse(output.data(), output.size());
        output.swap(larger);
    }
    output.append(bytes, count);
}

int Count(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(size);
}

// Bytes of `page` to UTF-16, refusing invalid bytes where the page can say so. Empty result and
// false when refused.
bool ToWide(UINT page, const char* bytes, std::size_t size, WipedBuffer<wchar_t>& wide) {
    wide.resize(0);
    if (size == 0) return true;
    const int count = Count(size);
    if (count < 0) return false;
    wide.resize(size);
    const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, count, wide.data(), count);
    if (n <= 0) {
        wide.resize(0);
        return false;
    }
    wide.resize(static_cast<std::size_t>(n));
    return true;
}

// UTF-16 to bytes of `page`, refusing any character that does not come back as itself: the
// "best fit" and default characters Windows would put in its place are not the text. Appends.
bool FromWide(UINT page, const wchar_t* wide, std::size_t size, std::string& out) {
    if (size == 0) return true;
    const int count = Count(size);
    if (count < 0) return false;
    WipedBuffer<char> bytes(size * 4 + 4);
    const bool reportsDefault = page != CP_UTF8 && page != 54936;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(page, reportsDefault ? WC_NO_BEST_FIT_CHARS : 0, wide, count, bytes.data(),
                                      Count(bytes.size()), nullptr, reportsDefault ? &usedDefault : nullptr);
    if (n <= 0 || usedDefault) return false;
    WipedBuffer<wchar_t> back(0);
    if (!ToWide(page, bytes.data(), static_cast<std::size_t>(n), back) || back.size() != size ||
        !std::equal(wide, wide + size, back.data())) {
        return false;
    }
    Append(out, bytes.data(), static_cast<std::size_t>(n));
    return true;
}

// Bytes of `page` to UTF-8: a byte that starts no character of the page becomes U+FFFD and the
// next one is tried, as iconv does when asked to go on.
void DecodeReplacing(UINT page, std::string_view wire, std::string& out) {
    WipedBuffer<wchar_t> wide(0);
    if (ToWide(page, wire.data(), wire.size(), wide)) {
        FromWide(CP_UTF8, wide.data(), wide.size(), out);
        return;
    }
    while (!wire.empty()) {
        bool decoded = false;
        // A character of any offered page is at most four bytes; the shortest valid one is it.
        for (std::size_t length = 1; length <= 4 && length <= wire.size() && !decoded; ++length) {
            if (ToWide(page, wire.data(), length, wide)) {
                decoded = FromWide(CP_UTF8, wide.data(), wide.size(), out);
                if (decoded) wire.remove_prefix(length);
            }
        }
        if (!decoded) {
            Append(out, kReplacement.data(), kReplacement.size());
            wire.remove_prefix(1);
        }
    }
}

// ISO-2022-JP as iconv writes it: ASCII, JIS X 0201 Roman for the yen sign and overline, JIS X
// 0208 for the rest, and always back in ASCII at the end, so that the field after it on the wire
// reads as ASCII.
enum class JisMode { Ascii, Roman, Kanji };

constexpr std::string_view kToAscii = "\x1B(B";
constexpr std::string_view kToRoman = "\x1B(J";
constexpr std::string_view kToKanji = "\x1B$B";

bool EncodeIso2022Jp(const WipedBuffer<wchar_t>& wide, std::string& out) {
    JisMode mode = JisMode::Ascii;
    const auto enter = [&](JisMode next) {
        if (mode == next) return;
        const std::string_view escape =
            next == JisMode::Ascii ? kToAscii : next == JisMode::Roman ? kToRoman : kToKanji;
        Append(out, escape.data(), escape.size());
        mode = next;
    };
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide.data()[i];
        if (c < 0x80) {
            // Roman differs from ASCII only in these two.
            if (mode != JisMode::Roman || c == L'\\' || c == L'~') enter(JisMode::Ascii);
            const char byte = static_cast<char>(c);
            Append(out, &byte, 1);
            continue;
        }
        if (c == 0x00A5 || c == 0x203E) {
            enter(JisMode::Roman);
            const char byte = c == 0x00A5 ? '\\' : '~';
            Append(out, &byte, 1);
            continue;
        }
        std::string euc;
        if (!FromWide(kEucJp, &wide.data()[i], 1, euc) || euc.size() != 2 ||
            static_cast<unsigned char>(euc[0]) < 0xA1 || static_cast<unsigned char>(euc[1]) < 0xA1) {
            OPENSSL_cleanse(euc.data(), euc.size());
            return false;  // half-width katakana and JIS X 0212 have no ISO-2022-JP form
        }
        enter(JisMode::Kanji);
        const char pair[2] = {static_cast<char>(euc[0] & 0x7F), static_cast<char>(euc[1] & 0x7F)};
        OPENSSL_cleanse(euc.data(), euc.size());
        Append(out, pair, 2);
    }
    enter(JisMode::Ascii);
    return true;
}

void DecodeIso2022Jp(std::string_view wire, std::string& out) {
    JisMode mode = JisMode::Ascii;
    while (!wire.empty()) {
        if (wire.starts_with(kToAscii) || wire.starts_with(kToRoman) || wire.starts_with(kToKanji) ||
            wire.starts_with("\x1B$@")) {
            mode = wire[1] == '$' ? JisMode::Kanji : wire[2] == 'J' ? JisMode::Roman : JisMode::Ascii;
            wire.remove_prefix(3);
            continue;
        }
        const auto byte = static_cast<unsigned char>(wire[0]);
        if (byte == 0x1B || byte >= 0x80) {
            Append(out, kReplacement.data(), kReplacement.size());
            wire.remove_prefix(1);
            continue;
        }
        if (mode == JisMode::Kanji) {
            std::string decoded;
            if (wire.size() >= 2 && byte >= 0x21 && byte <= 0x7E) {
                const char euc[2] = {static_cast<char>(wire[0] | 0x80), static_cast<char>(wire[1] | 0x80)};
                WipedBuffer<wchar_t> wide(0);
                if (ToWide(kEucJp, euc, 2, wide) && wide.size() == 1) FromWide(CP_UTF8, wide.data(), 1, decoded);
            }
            if (decoded.empty()) {
                Append(out, kReplacement.data(), kReplacement.size());
                wire.remove_prefix(1);
            } else {
                Append(out, decoded.data(), decoded.size());
                wire.remove_prefix(2);
            }
            continue;
        }
        if (mode == JisMode::Roman && (byte == '\\' || byte == '~')) {
            const std::string_view sign = byte == '\\' ? "\xC2\xA5" : "\xE2\x80\xBE";
            Append(out, sign.data(), sign.size());
        } else {
            Append(out, wire.data(), 1);
        }
        wire.remove_prefix(1);
    }
}

}  // namespace

bool IsKnownCharset(std::string_view charset) {
    return IsUtf8CharsetName(charset) || CodePageOf(charset).has_value();
}

std::optional<std::string> ToWireText(std::string_view text, std::string_view charset) {
    if (IsUtf8CharsetName(charset)) {
        if (!IsValidUtf8(text)) return std::nullopt;
        return std::string(text);
    }
    const auto page = CodePageOf(charset);
    if (!page || !IsValidUtf8(text)) return std::nullopt;
    if (HasTagCharacter(text)) return std::nullopt;
    WipedBuffer<wchar_t> wide(0);
    if (!ToWide(CP_UTF8, text.data(), text.size(), wide)) return std::nullopt;
    // Built where it is returned, so that no moved-from copy of a password stays behind.
    std::optional<std::string> out(std::in_place);
    const bool converted = *page == kIso2022Jp ? EncodeIso2022Jp(wide, *out) : FromWide(*page, wide.data(), wide.size(), *out);
    if (!converted) {
        OPENSSL_cleanse(out->data(), out->size());
        out.reset();
    }
    return out;
}

std::string FromWireText(std::string_view wire, std::string_view charset) {
    if (IsUtf8CharsetName(charset)) return SanitizeUtf8(wire);
    const auto page = CodePageOf(charset);
    if (!page) return SanitizeUtf8(wire);
    std::string out;
    if (*page == kIso2022Jp) {
        DecodeIso2022Jp(wire, out);
    } else {
        DecodeReplacing(*page, wire, out);
    }
    return out;
}

}  // namespace vexor
