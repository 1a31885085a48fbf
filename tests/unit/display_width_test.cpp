#include "platform/display_width.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// The columns a terminal gives a recorder's name, the same on every system, so that the table of
// recorders lines up under names in any script.
TEST(DisplayWidth, ColumnsOfNames) {
    struct Case {
        const char* text;
        std::size_t columns;
    };
    const Case cases[] = {
        {"", 0},
        {"Lobby NVR", 9},
        {"日本", 4},                 // wide
        {"한국", 4},                 // Hangul syllables are wide
        {"ｱｲ", 2},                   // half-width katakana are not
        {"ＮＶＲ", 6},               // full-width forms are
        {"Cafe\xCC\x81", 4},         // a combining accent takes no column
        {"Zürich", 6},
        {"caf\xFF", 4},              // a byte that is not UTF-8 counts one
    };
    for (const Case& each : cases) EXPECT_EQ(DisplayWidth(each.text), each.columns) << each.text;
}

}  // namespace
}  // namespace vexor
