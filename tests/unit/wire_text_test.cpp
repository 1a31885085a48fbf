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

// ISO-2022-JP switches to JIS X 0208 with ESC $ B and back to ASCII with ESC ( B; a
// text must end switched back, or the field after it on the wire reads as kanji.
const WireCase kCases[] = {
    {"ISO-2022-JP", "日本", "\x1B$BF|K\\\x1B(B"},
    {"ISO-2022-JP", "a日", "a\x1B$BF|\x1B(B"},
    {"ISO-2022-JP", "日a", "\x1B$BF|\x1B(Ba"},
    {"ISO-2022-JP", "abc", "abc"},
    {"ISO-8859-1", "café", "caf\xE9"},
    {"UTF-8", "東京", "東京"},
};

TEST(WireText, ToWireTextEndsInTheInitialState) {
    for (const auto& c : kCases) {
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

TEST(WireText, UnconvertibleTextHasNoWireForm) {
    EXPECT_FALSE(ToWireText("日本", "ISO-8859-1").has_value());
    EXPECT_EQ(FromWireText("caf\xE9", "UTF-8"), "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vexor
