#include "platform/wire_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vexor {
namespace {

struct WireCase {
    const char* charset;
    std::string text;  // UTF-8
    std::string wire;
};

// Exact bytes that every system's conversion must give (iconv on Linux, code pages on Windows),
// so that a recorder's name reads the same and a login is sent the same from either.
//
// ISO-2022-JP switches to JIS X 0208 with ESC $ B, to JIS X 0201 Roman (yen sign, overline) with
// ESC ( J and back to ASCII with ESC ( B; a text must end switched back, or the field after it on
// the wire reads as kanji.
const WireCase kCases[] = {
    {"ISO-2022-JP", "日本", "\x1B$BF|K\\\x1B(B"},
    {"ISO-2022-JP", "a日", "a\x1B$BF|\x1B(B"},
    {"ISO-2022-JP", "日a", "\x1B$BF|\x1B(Ba"},
    {"ISO-2022-JP", "abc", "abc"},
    {"ISO-2022-JP", "¥a", "\x1B(J\\a\x1B(B"},
    {"ISO-2022-JP", "¥\\", "\x1B(J\\\x1B(B\\"},
    {"ISO-2022-JP", "〜", "\x1B$B!A\x1B(B"},
    {"ISO-8859-1", "café", "caf\xE9"},
    {"ISO-8859-2", "Łódź", "\xA3\xF3" "d\xBC"},
    {"ISO-8859-15", "€", "\xA4"},
    {"WINDOWS-1252", "€", "\x80"},
    {"KOI8-R", "Привет", "\xF0\xD2\xC9\xD7\xC5\xD4"},
    {"SHIFT_JIS", "日本", "\x93\xFA\x96\x7B"},
    {"SHIFT_JIS", "ｱ", "\xB1"},
    {"EUC-JP", "日本", "\xC6\xFC\xCB\xDC"},
    {"BIG5", "台北", "\xA5\x78\xA5\x5F"},
    {"EUC-KR", "한국", "\xC7\xD1\xB1\xB9"},
    {"GBK", "中文", "\xD6\xD0\xCE\xC4"},
    {"utf-8", "東京", "東京"},
};

TEST(WireText, ToWireTextGivesTheSameBytesOnEverySystem) {
    for (const auto& c : kCases) {
        EXPECT_TRUE(IsKnownCharset(c.charset)) << c.charset;
        const auto wire = ToWireText(c.text, c.charset);
        ASSERT_TRUE(wire.has_value()) << c.charset << " " << c.text;
        EXPECT_EQ(*wire, c.wire) << c.charset << " " << c.text;
    }
}

TEST(WireText, FromWireTextReadsTheSameBytesBack) {
    for (const auto& c : kCases) EXPECT_EQ(FromWireText(c.wire, c.charset), c.text) << c.charset << " " << c.text;
}

TEST(WireText, LongTextKeepsEveryCharacter) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "a日本";
    const auto wire = ToWireText(text, "ISO-2022-JP");
    ASSERT_TRUE(wire.has_value());
    EXPECT_EQ(wire->substr(wire->size() - 3), "\x1B(B");
    EXPECT_EQ(FromWireText(*wire, "ISO-2022-JP"), text);
}

// A character the charset has no form for is refused, never sent as a look-alike ("L" for "Ł")
// or a question mark.
TEST(WireText, UnconvertibleTextHasNoWireForm) {
    const WireCase refused[] = {
        {"ISO-8859-1", "日本", ""},   {"ISO-8859-1", "€", ""},        {"WINDOWS-1252", "Ł", ""},
        {"ISO-2022-JP", "ｱ", ""},     {"SHIFT_JIS", "한국", ""},      {"KOI8-R", "café", ""},
        {"ISO-8859-1", "caf\xC3", ""}, {"UTF-8", "caf\xE9", ""},
        // A tag character, which a conversion would drop: "Lobby" would go out for "Lobby" + tag.
        {"ISO-8859-1", "Lobby\xF3\xA0\x80\x8C", ""}, {"WINDOWS-1252", "\xF3\xA0\x81\xBF", ""},
    };
    for (const auto& c : refused) EXPECT_FALSE(ToWireText(c.text, c.charset).has_value()) << c.charset << " " << c.text;
}

// Bytes that start no character become U+FFFD, one for each, and the rest is still read.
TEST(WireText, InvalidWireBytesBecomeReplacementCharacters) {
    const WireCase replaced[] = {
        {"UTF-8", "caf\xEF\xBF\xBD", "caf\xE9"},
        {"SHIFT_JIS", "\xEF\xBF\xBD\xEF\xBF\xBD" "A", "\x82\xFF" "A"},
        {"ISO-2022-JP", "\xEF\xBF\xBD", "\x1B$B!"},
    };
    for (const auto& c : replaced) EXPECT_EQ(FromWireText(c.wire, c.charset), c.text) << c.charset;
}

TEST(WireText, UnknownCharsetIsNotOffered) {
    EXPECT_FALSE(IsKnownCharset("NO-SUCH-CHARSET"));
    EXPECT_FALSE(ToWireText("abc", "NO-SUCH-CHARSET").has_value());
}

}  // namespace
}  // namespace vexor
