/*
 * Checks the IPv4 address type with tables of cases and loops over whole ranges: reading text,
 * converting between byte orders, mask arithmetic and writing text. The parsing test looks at the
 * optional that Parse returns. The later tests dereference it unchecked, so each address literal
 * in them must be one that Parse accepts. Several results are compared as text, so they rest on
 * ToString as well as on the operation under test.
 */
#include "platform/ipv4.h"
#include "unit/dotted_quad_cases.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace vexor {
namespace {

TEST(Ipv4, ParsesADottedQuadExactlyAsInetPton) {
    for (const auto& c : kDottedQuadCases) {
        SCOPED_TRACE("'" + c.text + "'");
        const auto parsed = Ipv4::Parse(c.text);
        // A mismatch ends the whole test here, so the cases after it in the table are not tried in
        // that run.
        ASSERT_EQ(parsed.has_value(), c.read != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->ToString(), c.read);
        }
    }
}

TEST(Ipv4, HostNetworkAndWireOrder) {
    const Ipv4 address = *Ipv4::Parse("192.168.1.10");
    // One byte per field, the first one highest: 192 is C0, 168 is A8, 1 is 01 and 10 is 0A.
    EXPECT_EQ(address.Host(), 0xC0A8010Au);
    EXPECT_EQ(address.Bytes(), (std::array<std::uint8_t, 4>{192, 168, 1, 10}));
    // Network order is the wire's: the first field in the first byte of memory.
    const std::uint32_t network = address.Network();
    std::uint8_t memory[4];
    // Copying out the bytes checks their layout in memory, which holds on hosts of either
    // endianness; the integer's own value would differ between them.
    std::memcpy(memory, &network, sizeof memory);
    EXPECT_EQ(memory[0], 192);
    EXPECT_EQ(memory[3], 10);
    EXPECT_EQ(Ipv4::FromNetwork(network), address);
    EXPECT_EQ(Ipv4::FromBytes(address.Bytes()), address);
    EXPECT_EQ(Ipv4::FromHost(0xC0A8010Au), address);
    std::uint8_t copied[4] = {};
    address.CopyTo(copied);
    EXPECT_EQ(Ipv4::FromBytes(copied), address);
    EXPECT_TRUE(Ipv4().IsZero());
    EXPECT_FALSE(address.IsZero());
    // Order follows the host value: 0x0A0000FF is below 0x0A000100. Comparing network-order
    // integers on a little-endian machine would turn this pair round.
    EXPECT_LT(*Ipv4::Parse("10.0.0.255"), *Ipv4::Parse("10.0.1.0"));
}

TEST(Ipv4, NetmaskIsOneRunOfOnesFromTheFirstBit) {
    const struct {
        const char* mask;
        bool contiguous;
        int prefix;
    } cases[] = {
        {"0.0.0.0", true, 0},          {"128.0.0.0", true, 1},         {"255.255.255.0", true, 24},
        {"255.255.255.128", true, 25}, {"255.255.255.252", true, 30},  {"255.255.255.254", true, 31},
        {"255.255.255.255", true, 32}, {"255.0.255.0", false, 8},      {"255.255.255.1", false, 24},
        {"0.255.255.255", false, 0},   {"255.255.254.255", false, 23}, {"127.0.0.0", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const Ipv4 mask = *Ipv4::Parse(c.mask);
        EXPECT_EQ(mask.IsContiguousMask(), c.contiguous);
        EXPECT_EQ(mask.PrefixLength(), c.prefix);
    }
    // Both ends matter: a shift of a 32-bit value by 32 is undefined in C++, so a length of 0 or
    // 32 can need its own handling.
    for (int length = 0; length <= 32; ++length) {
        SCOPED_TRACE(length);
        const Ipv4 mask = Ipv4::MaskOfPrefix(length);
        EXPECT_TRUE(mask.IsContiguousMask());
        EXPECT_EQ(mask.PrefixLength(), length);
    }
}

TEST(Ipv4, NetworkBroadcastAndSameSubnet) {
    const struct {
        const char* ip;
        const char* mask;
        const char* network;
        const char* broadcast;
        const char* inside;   // an address of the same subnet
        const char* outside;  // nullptr: there is none
    } cases[] = {
        {"192.168.1.77", "255.255.255.0", "192.168.1.0", "192.168.1.255", "192.168.1.1", "192.168.2.77"},
        {"10.61.0.127", "255.255.255.128", "10.61.0.0", "10.61.0.127", "10.61.0.1", "10.61.0.128"},
        {"172.16.5.9", "255.240.0.0", "172.16.0.0", "172.31.255.255", "172.31.0.1", "172.32.0.1"},
        {"192.168.1.1", "0.0.0.0", "0.0.0.0", "255.255.255.255", "8.8.8.8", nullptr},     // /0
        {"10.0.0.5", "255.255.255.254", "10.0.0.4", "10.0.0.5", "10.0.0.4", "10.0.0.6"},  // /31
        {"10.0.0.5", "255.255.255.255", "10.0.0.5", "10.0.0.5", "10.0.0.5", "10.0.0.4"},  // /32
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " " + c.mask);
        const Ipv4 ip = *Ipv4::Parse(c.ip), mask = *Ipv4::Parse(c.mask);
        EXPECT_EQ(ip.NetworkOf(mask).ToString(), c.network);
        EXPECT_EQ(ip.BroadcastOf(mask).ToString(), c.broadcast);
        EXPECT_TRUE(ip.SameSubnet(*Ipv4::Parse(c.inside), mask));
        EXPECT_TRUE(Ipv4::Parse(c.inside)->SameSubnet(ip, mask));
        if (c.outside) {
            EXPECT_FALSE(ip.SameSubnet(*Ipv4::Parse(c.outside), mask));
        }
    }
}

TEST(Ipv4, WritesEveryFieldValueInDecimalWithoutLeadingZeros) {
    // Each value in each place, beside neighbours of one, two and three digits.
    for (unsigned place = 0; place < 4; ++place) {
        for (unsigned value = 0; value < 256; ++value) {
            std::array<std::uint8_t, 4> bytes{9, 10, 100, 255};
            // Only this place changes: value 0 in place 1 gives 9.0.100.255.
            bytes[place] = static_cast<std::uint8_t>(value);
            const std::string expected = std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' +
                                         std::to_string(bytes[2]) + '.' + std::to_string(bytes[3]);
            EXPECT_EQ(Ipv4::FromBytes(bytes.data()).ToString(), expected);
        }
    }
}

}  // namespace
}  // namespace vexor
