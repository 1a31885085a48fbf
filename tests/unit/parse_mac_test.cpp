// A hardware address as people type it, in a plan or on the command line: the three
// common forms in any case, and nothing that only looks like one.

#include "discovery/accessors.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vexor
