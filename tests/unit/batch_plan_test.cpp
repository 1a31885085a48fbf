// Reading a commissioning plan and numbering one: every line ends readable with its settings,
// or with the one problem that holds it back.

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "workflow/batch_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vexor {
namespace {

constexpr const char* kHeader = "mac,ip,netmask,gateway\n";

// A row has either a problem or settings, and the settings are compared only when the problem is
// empty. The mac and ip are expected on refused lines too, as far as reading got: a wrong number
// of fields keeps the mac but leaves the ip empty, and an open quote leaves both empty.
struct LineCase {
    const char* name;
    const char* text;  // one line after the header
    const char* mac;   // as the plan keeps it
    const char* ip;
    const char* problem;   // empty: readable
    const char* settings;  // "dhcp" or "ip/netmask/gateway" of a readable line
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

std::string SettingsText(const NewSettings& s) {
    if (s.dhcp) return "dhcp";
    return s.ip.ToString() + "/" + s.netmask.ToString() + "/" + s.gateway.ToString();
}

class PlanLineReading : public ::testing::TestWithParam<LineCase> {};

// A line that cannot be used must not fail the plan: the error of the plan stays empty and the
// line comes back carrying its own problem.
TEST_P(PlanLineReading, FieldsSettingsAndProblem) {
    const LineCase& c = GetParam();
    const PlanRead plan = ReadPlan(std::string(kHeader) + c.text + "\n");
    ASSERT_EQ(plan.error, "");
    // Has to stop the test on failure, because the first line is read right after it.
    ASSERT_EQ(plan.lines.size(), 1u);
    const PlanLine& line = plan.lines[0];
    EXPECT_EQ(line.line, 2);
    EXPECT_EQ(line.mac, c.mac);
    EXPECT_EQ(line.ip, c.ip);
    EXPECT_EQ(line.problem, c.problem);
    if (line.problem.empty()) {
        EXPECT_EQ(SettingsText(line.settings), c.settings);
    }
}

const LineCase kLineCases[] = {
    {"static", "02:4e:7a:00:00:01,10.1.2.3,255.255.255.0,10.1.2.1", "02:4e:7a:00:00:01", "10.1.2.3", "",
     "10.1.2.3/255.255.255.0/10.1.2.1"},
    {"no_gateway", "02:4e:7a:00:00:01,10.1.2.3,255.255.0.0,", "02:4e:7a:00:00:01", "10.1.2.3", "",
     "10.1.2.3/255.255.0.0/0.0.0.0"},
    {"dashed_upper_mac", "02-4E-7A-00-00-0A,10.1.2.3,255.255.255.0,", "02:4e:7a:00:00:0a", "10.1.2.3", "",
     "10.1.2.3/255.255.255.0/0.0.0.0"},
    {"bare_mac_spaces_quotes", " 024e7a00000b , \"10.1.2.3\",255.255.255.0 ,\"\"", "02:4e:7a:00:00:0b", "10.1.2.3", "",
     "10.1.2.3/255.255.255.0/0.0.0.0"},
    {"dhcp", "02:4e:7a:00:00:01,DHCP,,", "02:4e:7a:00:00:01", "dhcp", "", "dhcp"},
    {"crlf", "02:4e:7a:00:00:01,dhcp,,\r", "02:4e:7a:00:00:01", "dhcp", "", "dhcp"},
    {"dhcp_with_netmask", "02:4e:7a:00:00:01,dhcp,255.255.255.0,", "02:4e:7a:00:00:01", "dhcp",
     "with dhcp the netmask and gateway stay empty", ""},
    {"mixed_separators", "02:4e-7a:00:00:01,10.1.2.3,255.255.255.0,", "02:4e-7a:00:00:01", "10.1.2.3",
     "'02:4e-7a:00:00:01' is not a hardware address", ""},
    {"short_mac", "02:4e:7a:00:01,10.1.2.3,255.255.255.0,", "02:4e:7a:00:01", "10.1.2.3",
     "'02:4e:7a:00:01' is not a hardware address", ""},
    {"three_fields", "02:4e:7a:00:00:01,10.1.2.3,255.255.255.0", "02:4e:7a:00:00:01", "",
     "expected 4 fields (mac,ip,netmask,gateway), found 3", ""},
    {"five_fields", "02:4e:7a:00:00:01,10.1.2.3,255.255.255.0,,x", "02:4e:7a:00:00:01", "",
     "expected 4 fields (mac,ip,netmask,gateway), found 5", ""},
    {"open_quote", "02:4e:7a:00:00:01,\"10.1.2.3,255.255.255.0,", "", "", "a quote is not closed", ""},
    {"ip_text", "02:4e:7a:00:00:01,10.1.2,255.255.255.0,", "02:4e:7a:00:00:01", "10.1.2",
     "ip '10.1.2' is not a dotted IPv4 address", ""},
    {"netmask_empty", "02:4e:7a:00:00:01,10.1.2.3,,", "02:4e:7a:00:00:01", "10.1.2.3",
     "netmask '' is not a dotted IPv4 address", ""},
    {"gateway_text", "02:4e:7a:00:00:01,10.1.2.3,255.255.255.0,gw", "02:4e:7a:00:00:01", "10.1.2.3",
     "gateway 'gw' is not a dotted IPv4 address", ""},
    {"public_address", "02:4e:7a:00:00:01,8.8.8.8,255.255.255.0,", "02:4e:7a:00:00:01", "8.8.8.8",
     "Invalid IP Address! 8.8.8.8 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
         "172.16.0.0/12 or 192.168.0.0/16", ""},
    {"broadcast_last_field", "02:4e:7a:00:00:01,10.1.2.255,255.255.255.0,", "02:4e:7a:00:00:01", "10.1.2.255",
     "Invalid IP Address! 10.1.2.255 is the broadcast address of 10.1.2.0/24", ""},
    {"holed_netmask", "02:4e:7a:00:00:01,10.1.2.3,255.0.255.0,", "02:4e:7a:00:00:01", "10.1.2.3",
     "Invalid Netmask! 255.0.255.0 is not contiguous", ""},
    {"netmask_zero", "02:4e:7a:00:00:01,10.1.2.3,0.0.0.0,", "02:4e:7a:00:00:01", "10.1.2.3",
     "Invalid Netmask! 0.0.0.0 is not a usable netmask: it leaves no subnet", ""},
    {"public_address_netmask_zero", "02:4e:7a:00:00:01,8.8.8.8,0.0.0.0,", "02:4e:7a:00:00:01", "8.8.8.8",
     "Invalid IP Address! 8.8.8.8 breaks the private-range rule: a recorder's address lies in 10.0.0.0/8, "
         "172.16.0.0/12 or 192.168.0.0/16", ""},
    {"gateway_outside", "02:4e:7a:00:00:01,10.1.2.3,255.255.255.0,10.1.3.1", "02:4e:7a:00:00:01", "10.1.2.3",
     "Invalid Gateway! 10.1.3.1 is outside 10.1.2.0/24", ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, PlanLineReading, ::testing::ValuesIn(kLineCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Numbers count the lines of the file and not the recorders: header 1, empty 2, comment 3, first
// recorder 4, spaces 5, second recorder 6. The header is accepted despite the byte order mark,
// capitals, spaces and quotes, and the last line counts although no newline ends it.
TEST(PlanReading, LinesKeepTheirNumbersInTheFile) {
    const PlanRead plan = ReadPlan(
        "\xEF\xBB\xBF"
        "MAC, IP ,Netmask,\"gateway\"\r\n"
        "\r\n"
        "# the lobby\n"
        "02:4e:7a:00:00:01,dhcp,,\n"
        "   \n"
        "02:4e:7a:00:00:02,10.0.0.5,255.0.0.0,");
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.lines.size(), 2u);
    EXPECT_EQ(plan.lines[0].line, 4);
    EXPECT_EQ(plan.lines[1].line, 6);
    EXPECT_EQ(plan.lines[1].mac, "02:4e:7a:00:00:02");
}

TEST(PlanReading, CommentsBeforeTheHeaderArePassedOver) {
    const PlanRead plan = ReadPlan(
        "# site B, second floor\n"
        "\n"
        "  # made by hand\r\n"
        "mac,ip,netmask,gateway\n"
        "02:4e:7a:00:00:01,dhcp,,\n");
    ASSERT_EQ(plan.error, "");
    ASSERT_EQ(plan.lines.size(), 1u);
    EXPECT_EQ(plan.lines[0].line, 5);
}

// Texts refused as a whole, which leave no lines behind. A wrong header is quoted with the number
// of the line it stands on, with control characters and tabs shown as spaces and cut to 60
// characters before the dots: in the long row the first 23 characters are followed by 37 of the 80
// x's.
TEST(PlanReading, TextsThatAreNoPlan) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "the plan is empty; line 1 must be the header mac,ip,netmask,gateway"},
        {"mac,ip,netmask,gateway\n\n# nothing yet\n", "the plan lists no recorder"},
        {"mac,ip,netmask\n02:4e:7a:00:00:01,dhcp,\n",
         "line 1 must be the header mac,ip,netmask,gateway, not 'mac,ip,netmask'"},
        {"02:4e:7a:00:00:01,10.0.0.5,255.0.0.0,\n",
         "line 1 must be the header mac,ip,netmask,gateway, not '02:4e:7a:00:00:01,10.0.0.5,255.0.0.0,'"},
        {"# site B\n\nmac;ip;netmask;gateway\r\n",
         "line 3 must be the header mac,ip,netmask,gateway, not 'mac;ip;netmask;gateway'"},
        {"\x01mac,ip\tnetmask,gateway" + std::string(80, 'x') + "\n",
         "line 1 must be the header mac,ip,netmask,gateway, not ' mac,ip netmask,gateway" + std::string(37, 'x') +
             "...'"},
        {"# site B\n\n", "the plan has no header mac,ip,netmask,gateway, only blank or comment lines"},
    };
    for (const auto& c : cases) {
        const PlanRead plan = ReadPlan(c.text);
        EXPECT_EQ(plan.error, c.error) << c.text;
        EXPECT_TRUE(plan.lines.empty()) << c.text;
    }
}

TEST(PlanNumbering, UpwardInTheOrderShownUntilTheSubnetEnds) {
    const auto plan = NumberPlan({"02:4e:7a:00:00:09", "024E7A000003", "02:4e:7a:00:00:01", "nonsense"},
                                 Ipv4::FromBytes({10, 1, 2, 253}), Ipv4::FromBytes({255, 255, 255, 0}),
                                 Ipv4::FromBytes({10, 1, 2, 1}));
    ASSERT_EQ(plan.size(), 4u);
    const struct {
        int line;
        const char* mac;
        const char* ip;
        const char* problem;
    } expected[] = {
        {1, "02:4e:7a:00:00:09", "10.1.2.253", ""},
        {2, "02:4e:7a:00:00:03", "10.1.2.254", ""},
        {3, "02:4e:7a:00:00:01", "10.1.2.255",
         "Invalid IP Address! 10.1.2.255 is the broadcast address of 10.1.2.0/24"},
        {4, "nonsense", "10.1.3.0", "'nonsense' is not a hardware address"},
    };
    for (std::size_t k = 0; k < plan.size(); ++k) {
        EXPECT_EQ(plan[k].line, expected[k].line);
        EXPECT_EQ(plan[k].mac, expected[k].mac);
        EXPECT_EQ(plan[k].ip, expected[k].ip);
        EXPECT_EQ(plan[k].netmask, "255.255.255.0");
        EXPECT_EQ(plan[k].gateway, "10.1.2.1");
        EXPECT_EQ(plan[k].problem, expected[k].problem) << k;
    }
    EXPECT_EQ(SettingsText(plan[1].settings), "10.1.2.254/255.255.255.0/10.1.2.1");
}

TEST(PlanNumbering, PastTheSubnetTheGatewayCheckHoldsTheLineBack) {
    const auto plan = NumberPlan({"02:4e:7a:00:00:01", "02:4e:7a:00:00:02"}, Ipv4::FromBytes({10, 1, 3, 0}),
                                 Ipv4::FromBytes({255, 255, 255, 0}), Ipv4::FromBytes({10, 1, 2, 1}));
    EXPECT_EQ(plan[0].problem, "Invalid IP Address! 10.1.3.0 is the network address of 10.1.3.0/24");
    EXPECT_EQ(plan[1].problem, "Invalid Gateway! 10.1.2.1 is outside 10.1.3.0/24");
    const auto none = NumberPlan({"02:4e:7a:00:00:01"}, Ipv4::FromBytes({10, 1, 3, 7}),
                                 Ipv4::FromBytes({255, 255, 255, 0}), Ipv4::FromBytes({0, 0, 0, 0}));
    // A zero gateway means none: it is kept as empty text and raises no problem.
    EXPECT_EQ(none[0].gateway, "");
    EXPECT_EQ(none[0].problem, "");
}

// Counting from .50, the held .51 and .52 are passed over, so the second recorder gets .53; .54 is
// held as well, so the third gets .55. A held address uses up no line.
TEST(BatchPlan, NumberingPassesOverHeldAddressesAndAnEditedLineIsCheckedAgain) {
    const std::vector<std::string> macs{"02:4e:7a:00:00:01", "02:4e:7a:00:00:02", "02:4e:7a:00:00:03"};
    const auto plan = NumberPlan(macs, Ipv4::FromBytes({10, 1, 2, 50}), Ipv4::FromBytes({255, 255, 255, 0}),
                                 Ipv4::FromBytes({10, 1, 2, 1}), {"10.1.2.51", "10.1.2.52", "10.1.2.54"});
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].ip, "10.1.2.50");
    EXPECT_EQ(plan[1].ip, "10.1.2.53");
    EXPECT_EQ(plan[2].ip, "10.1.2.55");
    for (const PlanLine& line : plan) EXPECT_EQ(line.problem, "") << line.ip;

    // Passing over the last addresses still ends at the top of the address space, and says so.
    const auto top =
        NumberPlan({macs[0], macs[1]}, Ipv4::FromBytes({255, 255, 255, 253}), Ipv4::FromBytes({255, 255, 255, 0}),
                   Ipv4::FromBytes({0, 0, 0, 0}), {"255.255.255.254", "255.255.255.255"});
    EXPECT_EQ(top[0].ip, "255.255.255.253");
    // Both addresses above .253 are held and none follows them, so the second line gets a problem
    // instead of wrapping round to 0.0.0.0.
    EXPECT_EQ(top[1].problem, "the numbering runs past 255.255.255.255");

    PlanLine line = plan[1];
    // The line is judged again with the netmask and gateway it already has, and the result
    // replaces the earlier problem. The edits go from good to broadcast to unreadable and back to
    // good, so even text that is no address leaves the line open to a later correction.
    SetPlanAddress(line, "10.1.2.80");
    EXPECT_EQ(line.ip, "10.1.2.80");
    EXPECT_EQ(line.problem, "");
    SetPlanAddress(line, "10.1.2.255");
    EXPECT_EQ(line.problem, "Invalid IP Address! 10.1.2.255 is the broadcast address of 10.1.2.0/24");
    SetPlanAddress(line, "10.1.2");
    EXPECT_NE(line.problem, "");
    SetPlanAddress(line, "10.1.2.81");
    EXPECT_EQ(line.problem, "");
}

}  // namespace
}  // namespace vexor
