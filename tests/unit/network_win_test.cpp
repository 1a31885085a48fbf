// The network layer's cases that only Windows has.

#include "platform/net_interfaces.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace vexor {
namespace {

// Windows has no labelled addresses: an adapter is known by its friendly name ("Ethernet 2"),
// which is both the name and the label, and the loopback adapter is one of them.
TEST(InterfaceList, NamesEachAdapterByItsFriendlyName) {
    const auto all = ListAllIpv4Interfaces();
    ASSERT_FALSE(all.empty());
    for (const auto& each : all) {
        SCOPED_TRACE(each.address);
        EXPECT_FALSE(each.name.empty());
        EXPECT_EQ(each.label, each.name);
        EXPECT_NE(each.index, 0u);
    }
    const auto loopback = FindInterfaceOwning("127.0.0.1");
    ASSERT_TRUE(loopback.has_value());
    EXPECT_EQ(SearchSkipReason(loopback->flags), SkipReason::Loopback);
    EXPECT_NE(loopback->flags & kInterfaceUp, 0u);
}

// The stop signal is a manual-reset event: once set, every wait on it returns, not the first only.
TEST(StopSignal, IsAnEventThatStaysSet) {
    StopSignal stop;
    ASSERT_TRUE(stop.ok());
    const auto event = reinterpret_cast<HANDLE>(stop.WaitHandle());
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(stop.IsSet());
    stop.Set();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(stop.IsSet());
}

}  // namespace
}  // namespace vexor
