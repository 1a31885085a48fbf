// A hardware address as people type it, in a plan or on the command line: the three
// common forms in any case, and nothing that only looks like one.

#include "discovery/accessors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vexor {
namespace {

TEST(ParseMac, TheThreeFormsInAnyCase) {
    for (const char* text : {"02:4e:7a:0a:bc:ff", "02-4E-7A-0A-BC-FF", "024e7a0abcff", "02:4E:7a:0A:bC:Ff",
                             "024E7A0ABCFF"}) {
        SCOPED_TRACE(text);
        const auto mac = ParseMac(text);
        ASSERT_TRUE(mac.has_value());
        EXPECT_EQ(FormatMac(mac->data()), "02:4e:7a:0a:bc:ff");
    }
}

TEST(ParseMac, RejectsWhatOnlyLooksLikeOne) {
    for (const char* text : {
             "",
             "02:4e:7a:0a:bc",         // five bytes
             "02:4e:7a:0a:bc:ff:01",   // seven
             "024e7a0abcf",            // eleven digits
             "024e7a0abcff0",          // thirteen
             "02:4e-7a:0a:bc:ff",      // separators mixed
             "02.4e.7a.0a.bc.ff",      // neither separator
             "02:4e:7a:0a:bc:fg",      // not hexadecimal
             "02:4e:7a:0a:bc: f",      // a space for a digit
             " 024e7a0abcff",          // untrimmed
             "0:24e:7a:0a:bc:ff",      // separator out of place
             "02::4e:7a:0a:bc:f",
         }) {
        EXPECT_FALSE(ParseMac(text).has_value()) << '"' << text << '"';
    }
}

TEST(FormatMac, EveryByteValueInEveryPlaceAsLowercaseHex) {
    for (unsigned place = 0; place < 6; ++place) {
        for (unsigned value = 0; value < 256; ++value) {
            std::uint8_t bytes[6] = {0x02, 0x4e, 0x7a, 0x0a, 0xbc, 0xff};
            bytes[place] = static_cast<std::uint8_t>(value);
            char expected[18];
            std::snprintf(expected, sizeof expected, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                          bytes[3], bytes[4], bytes[5]);
            EXPECT_EQ(FormatMac(bytes), expected);
        }
    }
}

// A name from the network as people see it: nothing in it may act on the line it is printed in.
TEST(ControlFreeText, ControlsAndDirectionalFormattingShowAsQuestionMarks) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"plain and accented", "Caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"escape, CR, LF, DEL", "a\x1b[2Jb\r\nc\x7F", "a?[2Jb??c?"},
        {"C1 control", "a\xC2\x9B" "31mb", "a?31mb"},
        {"right-to-left override", "Door \xE2\x80\xAEgpj.exe", "Door ?gpj.exe"},
        {"every embedding and override", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "?????"},
        {"every isolate", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9x", "????x"},
        {"neighbours kept: en dash, U+2065, U+206A", "\xE2\x80\x93\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\x93\xE2\x81\xA5\xE2\x81\xAA"},
        {"cut short at the end", "x\xE2\x80", "x\xE2\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControlFreeText(c.in), c.out);
    }
}

}  // namespace
}  // namespace vexor
