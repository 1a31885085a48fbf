// The network layer's cases that only POSIX systems have.

#include "platform/ipv4.h"
#include "platform/net_interfaces.h"
#include "unit/dotted_quad_cases.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace vexor {
namespace {

// The promise is inet_pton's reading, so the system's own reader must agree.
TEST(Ipv4, AgreesWithInetPton) {
    for (const auto& c : kDottedQuadCases) {
        SCOPED_TRACE("'" + c.text + "'");
        const auto parsed = Ipv4::Parse(c.text);
        in_addr system{};
        const bool systemReads =
            c.text.find('\0') == std::string::npos && inet_pton(AF_INET, c.text.c_str(), &system) == 1;
        EXPECT_EQ(systemReads, parsed.has_value());
        if (parsed && systemReads) {
            EXPECT_EQ(parsed->Network(), system.s_addr);
        }
    }
}

TEST(InterfaceList, NamesTheDeviceAndTheLabel) {
    const auto loopback = FindInterfaceOwning("127.0.0.1");
    ASSERT_TRUE(loopback.has_value());
    EXPECT_EQ(loopback->name, "lo");
    EXPECT_EQ(loopback->label, "lo");
    EXPECT_NE(loopback->flags & kInterfaceLoopback, 0u);
    EXPECT_EQ(SearchSkipReason(loopback->flags), SkipReason::Loopback);
}

}  // namespace
}  // namespace vexor
