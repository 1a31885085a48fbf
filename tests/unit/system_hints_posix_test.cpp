// Linux needs no hint of its own when a card hears nothing: the messages of an empty search
// stay as they were, whatever the port.

#include "platform/system_hints.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

TEST(SystemHints, NoneOnThisSystem) {
    for (const std::uint16_t port : {std::uint16_t{62976}, std::uint16_t{1}, std::uint16_t{65535}}) {
        EXPECT_EQ(SilentCardHint(port), "") << port;
    }
}

}  // namespace
}  // namespace vexor
