/*
 * Pins down how a recorder's new address, netmask and gateway are judged. One table drives
 * CheckApplyInput and the short message of its result, a second drives the netmask rule alone, and
 * a third drives the long explanation, both as a line of text and as separate facts. All of them
 * write addresses as 32-bit numbers built by Ip, with zero for a field left blank. The tests share
 * nothing but constants and send nothing, so they can run in any order.
 */
#include "workflow/apply_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace vexor {
namespace {

// Packs the first octet into the top byte: Ip(192, 168, 1, 50) is 0xC0A80132. The parameters are
// unsigned and 32 bits wide, so shifting an octet of 128 or more by 24 does not overflow a signed
// int. Each argument must be 0 to 255, as a larger one would spill into its neighbour.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// Blank means something different per field: a gateway of zero passes as no gateway, while an
// address or netmask of zero is refused unless DHCP is on.
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kMask24 = Ip(255, 255, 255, 0);
constexpr std::uint32_t kMask16 = Ip(255, 255, 0, 0);
constexpr std::uint32_t kHost = Ip(192, 168, 1, 50);

struct InputCase {
    const char* name;
    std::uint32_t ip;
    std::uint32_t netmask;
    std::uint32_t gateway;
    bool dhcp;
    ApplyCheck check;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InputCase. Without it a failing row is printed as raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplyCheckInput : public ::testing::TestWithParam<InputCase> {};

// The message is looked up from the expected result and not from the one returned, so a wrong
// result and a wrong message fail separately.
TEST_P(ApplyCheckInput, ResultAndMessage) {
    const InputCase& c = GetParam();
    EXPECT_EQ(CheckApplyInput(c.ip, c.netmask, c.gateway, c.dhcp), c.check);
    EXPECT_EQ(std::string(ApplyCheckMessage(c.check)), c.message);
    // Existing callers without a gateway or DHCP choice get the static checks with no gateway.
    if (!c.dhcp && c.gateway == kNone) {
        EXPECT_EQ(CheckApplyInput(c.ip, c.netmask), c.check);
    }
}

constexpr auto kOk = ApplyCheck::Ok;
constexpr auto kBadIp = ApplyCheck::InvalidIpAddress;
constexpr auto kBadMask = ApplyCheck::InvalidNetmask;
constexpr auto kBadGateway = ApplyCheck::InvalidGateway;

const InputCase kInputCases[] = {
    {"mask_24", kHost, kMask24, kNone, false, kOk, ""},
    {"mask_blank", kHost, Ip(0, 0, 0, 0), kNone, false, kBadMask, "Invalid Netmask!"},
    {"mask_all_ones", kHost, Ip(255, 255, 255, 255), kNone, false, kBadMask, "Invalid Netmask!"},
    {"mask_with_hole", kHost, Ip(255, 0, 255, 0), kNone, false, kBadMask, "Invalid Netmask!"},

    {"gateway_inside", kHost, kMask24, Ip(192, 168, 1, 1), false, kOk, ""},
    {"gateway_is_top_of_subnet", kHost, kMask24, Ip(192, 168, 1, 254), false, kOk, ""},
    {"gateway_in_other_24", kHost, kMask24, Ip(192, 168, 2, 1), false, kBadGateway, "Invalid Gateway!"},
    // The subnet is the one the netmask makes, not a fixed /24.
    {"gateway_inside_16", kHost, kMask16, Ip(192, 168, 7, 1), false, kOk, ""},
    {"gateway_outside_16", kHost, kMask16, Ip(192, 169, 1, 1), false, kBadGateway, "Invalid Gateway!"},
    {"gateway_outside_8", Ip(10, 61, 100, 177), Ip(255, 0, 0, 0), Ip(11, 0, 0, 1), false, kBadGateway,
     "Invalid Gateway!"},

    // DHCP: whatever the disabled fields hold is the device's business.
    {"dhcp_link_local", Ip(169, 254, 10, 20), kMask16, kNone, true, kOk, ""},
    {"dhcp_all_blank", kNone, kNone, kNone, true, kOk, ""},
    {"dhcp_all_bad", Ip(8, 8, 8, 8), Ip(255, 0, 255, 0), Ip(9, 9, 9, 9), true, kOk, ""},
    {"static_link_local", Ip(169, 254, 10, 20), kMask16, kNone, false, kBadIp, "Invalid IP Address!"},

    // Address, then netmask, then gateway: only the first failure shows.
    {"order_ip_first", Ip(8, 8, 8, 8), kNone, Ip(9, 9, 9, 9), false, kBadIp, "Invalid IP Address!"},
    {"order_mask_before_gateway", kHost, Ip(255, 0, 255, 0), Ip(9, 9, 9, 9), false, kBadMask, "Invalid Netmask!"},
    {"order_blank_mask_before_gateway", kHost, kNone, Ip(9, 9, 9, 9), false, kBadMask, "Invalid Netmask!"},

    // Network and broadcast addresses come from the netmask, not from the last number.
    {"host_ending_0_in_23", Ip(10, 61, 1, 0), Ip(255, 255, 254, 0), kNone, false, kOk, ""},
    {"host_ending_255_in_23", Ip(10, 61, 0, 255), Ip(255, 255, 254, 0), kNone, false, kOk, ""},
    {"broadcast_of_25", Ip(10, 61, 0, 127), Ip(255, 255, 255, 128), kNone, false, kBadIp, "Invalid IP Address!"},
    {"network_of_25", Ip(10, 61, 0, 128), Ip(255, 255, 255, 128), kNone, false, kBadIp, "Invalid IP Address!"},
    {"network_of_24", Ip(192, 168, 1, 0), kMask24, kNone, false, kBadIp, "Invalid IP Address!"},
    {"broadcast_of_24", Ip(192, 168, 1, 255), kMask24, kNone, false, kBadIp, "Invalid IP Address!"},
    {"mask_31", kHost, Ip(255, 255, 255, 254), kNone, false, kBadMask, "Invalid Netmask!"},
    {"mask_30", Ip(192, 168, 1, 49), Ip(255, 255, 255, 252), kNone, false, kOk, ""},
    // The gateway is a host of the new subnet, other than the recorder itself.
    {"gateway_is_own_address", kHost, kMask24, kHost, false, kBadGateway, "Invalid Gateway!"},
    {"gateway_is_network", kHost, kMask24, Ip(192, 168, 1, 0), false, kBadGateway, "Invalid Gateway!"},
    {"gateway_is_broadcast", kHost, kMask24, Ip(192, 168, 1, 255), false, kBadGateway, "Invalid Gateway!"},
    // The private ranges to their edges; a blank address field reads 0.0.0.0.
    {"private_10_8", Ip(10, 0, 0, 1), Ip(255, 0, 0, 0), kNone, false, kOk, ""},
    {"private_172_16_12_top", Ip(172, 31, 255, 254), Ip(255, 240, 0, 0), kNone, false, kOk, ""},
    {"not_private_172_32", Ip(172, 32, 0, 1), kMask16, kNone, false, kBadIp, "Invalid IP Address!"},
    {"not_private_11", Ip(11, 0, 0, 1), Ip(255, 0, 0, 0), kNone, false, kBadIp, "Invalid IP Address!"},
    {"ip_blank", kNone, kMask24, kNone, false, kBadIp, "Invalid IP Address!"},
    {"ip_before_mask", Ip(8, 8, 8, 8), Ip(255, 255, 0, 255), kNone, false, kBadIp, "Invalid IP Address!"},
    // The widest netmask a host address can have, and a single low bit.
    {"mask_one_bit", kHost, Ip(128, 0, 0, 0), kNone, false, kOk, ""},
    {"mask_1_0_0_0", kHost, Ip(1, 0, 0, 0), kNone, false, kBadMask, "Invalid Netmask!"},
};

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ApplyCheckInput, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& row) { return std::string(row.param.name); });

TEST(ApplyCheckNetmask, ContiguousAndNeitherEmptyNorFull) {
    const struct {
        std::uint32_t netmask;
        bool valid;
    } cases[] = {
        {Ip(0, 0, 0, 0), false},        {Ip(255, 255, 255, 255), false}, {Ip(255, 255, 255, 0), true},
        {Ip(255, 255, 255, 254), false}, {Ip(128, 0, 0, 0), true},       {Ip(255, 0, 255, 0), false},
        {Ip(255, 255, 255, 252), true},
        {Ip(127, 255, 255, 0), false},  {Ip(0, 0, 0, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "netmask 0x" << c.netmask);
        EXPECT_EQ(IsValidNetmask(c.netmask), c.valid);
    }
}

// The message line says which rule failed, after the message of the check; the explanation
// carries the same as facts: the rule, the address it speaks of and the subnet it is judged in.
TEST(ApplyCheckExplained, NamesTheRule) {
    // The facts hold Ipv4 values and the input plain numbers. FromHost takes the octets packed as
    // Ip packs them.
    const auto net = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return Ipv4::FromHost(Ip(a, b, c, d));
    };
    const struct {
        std::uint32_t ip, netmask, gateway;
        const char* text;
        ApplyExplanation facts;
    } cases[] = {
        {Ip(10, 61, 0, 127), Ip(255, 255, 255, 128), kNone,
         "Invalid IP Address! 10.61.0.127 is the broadcast address of 10.61.0.0/25",
         {kBadIp, ApplyRule::BroadcastAddress, net(10, 61, 0, 127), net(10, 61, 0, 0), 25}},
        {Ip(10, 61, 2, 0), Ip(255, 255, 254, 0), kNone, "Invalid IP Address! 10.61.2.0 is the network address of 10.61.2.0/23",
         {kBadIp, ApplyRule::NetworkAddress, net(10, 61, 2, 0), net(10, 61, 2, 0), 23}},
        // Shared address space (100.64.0.0/10) is not private either: the rule is named, not only the ranges.
        {Ip(100, 64, 0, 5), Ip(255, 192, 0, 0), kNone,
         "Invalid IP Address! 100.64.0.5 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
         "172.16.0.0/12 or 192.168.0.0/16",
         {kBadIp, ApplyRule::PrivateRange, net(100, 64, 0, 5), {}, 0}},
        {Ip(8, 8, 8, 8), kMask24, kNone,
         "Invalid IP Address! 8.8.8.8 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
             "172.16.0.0/12 or 192.168.0.0/16",
         {kBadIp, ApplyRule::PrivateRange, net(8, 8, 8, 8), {}, 0}},
        {kNone, kMask24, kNone,
         "Invalid IP Address! 0.0.0.0 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
         "172.16.0.0/12 or 192.168.0.0/16",
         {kBadIp, ApplyRule::PrivateRange, {}, {}, 0}},
        {kHost, Ip(255, 0, 255, 0), kNone, "Invalid Netmask! 255.0.255.0 is not contiguous",
         {kBadMask, ApplyRule::NotContiguous, net(255, 0, 255, 0), {}, 0}},
        {kHost, Ip(255, 255, 255, 255), kNone,
         "Invalid Netmask! 255.255.255.255 leaves no room for hosts (/31 and /32 are refused)",
         {kBadMask, ApplyRule::NoRoomForHosts, net(255, 255, 255, 255), {}, 0}},
        {kHost, kNone, kNone, "Invalid Netmask! no netmask was given", {kBadMask, ApplyRule::NoNetmask, {}, {}, 0}},
        {kHost, kMask24, kHost, "Invalid Gateway! the gateway is the recorder's own new address",
         {kBadGateway, ApplyRule::GatewayIsAddress, {}, {}, 0}},
        {kHost, kMask24, Ip(192, 168, 2, 1), "Invalid Gateway! 192.168.2.1 is outside 192.168.1.0/24",
         {kBadGateway, ApplyRule::OutsideSubnet, net(192, 168, 2, 1), net(192, 168, 1, 0), 24}},
        {kHost, kMask24, Ip(192, 168, 1, 0), "Invalid Gateway! 192.168.1.0 is the network address of 192.168.1.0/24",
         {kBadGateway, ApplyRule::NetworkAddress, net(192, 168, 1, 0), net(192, 168, 1, 0), 24}},
        {kHost, kMask24, Ip(192, 168, 1, 1), "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExplainApplyInput(c.ip, c.netmask, c.gateway, false), c.text);
        // The same input with DHCP on has nothing to explain, even where its static fields break a
        // rule.
        EXPECT_EQ(ExplainApplyInput(c.ip, c.netmask, c.gateway, true), "");
        const ApplyExplanation facts = ExplainApplyCheck(c.ip, c.netmask, c.gateway, false);
        EXPECT_EQ(facts.check, c.facts.check);
        EXPECT_EQ(facts.rule, c.facts.rule);
        EXPECT_EQ(facts.address, c.facts.address);
        EXPECT_EQ(facts.network, c.facts.network);
        EXPECT_EQ(facts.prefix, c.facts.prefix);
        // The text must follow from the facts alone, so a caller that keeps only the facts can
        // still show the same line.
        EXPECT_EQ(ApplyExplanationText(facts), c.text);
        // Under DHCP the whole explanation equals a default one, so no rule or address of the
        // ignored fields is left in it.
        EXPECT_EQ(ExplainApplyCheck(c.ip, c.netmask, c.gateway, true), ApplyExplanation{});
    }
}

}  // namespace
}  // namespace vexor
