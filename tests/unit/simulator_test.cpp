/*
 * Tests a simulated fleet of recorders on three levels: fleets read from and written to JSON,
 * single request datagrams decoded in memory, and a running Simulator spoken to over loopback UDP.
 * Requests come mostly from the client's own builders with fixed clocks and made-up devices, so
 * the expected bytes can be worked out beforehand. In the network tests a Peer gathers datagrams
 * on its own thread. To show that nothing else was sent, a test does not sleep: it sends a further
 * probe that one known device answers, and whatever precedes that reply is the outcome. This
 * relies on the simulator handling datagrams in the order they were sent.
 */
#include "sim/simulator.h"

#include "config/config_client.h"
#include "config/crypto.h"
#include "config/requests.h"
#include "platform/ipv4.h"
#include "sim/device_reply.h"
#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "sim/fleet.h"
#include "platform/udp_socket.h"
#include "sim/request_decoder.h"
#include "support/sim_device_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vexor::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The simulator's clock, which LoopbackOptions pins to this value. A device reports it plus its
// own skew: with a skew of 5 its replies carry 1700000005.
constexpr std::uint64_t kNow = 1700000000;
// The time the client side puts into requests and version-3 probes. It differs from kNow on
// purpose of the checks: a device that echoed the request's time instead of sending its own clock
// would fail them.
constexpr std::uint32_t kT = 1234567890;
// Long enough that a late answer cannot overtake the datagrams sent right after it.
constexpr auto kLate = 300ms;

const test::SimDeviceBuilder Device(0x00, 1, [](SimDevice& d, std::uint8_t n) {
    d.extra1 = {10, 0, 0, n};
    d.extra2 = {10, 0, 1, n};
});

// A builder error is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value; the caller then goes on with whatever is in the buffer. The default sequence 7
// differs from the 8 of SetNetwork, and the decoding test checks for both.
Bytes Login(const SimDevice& device, int version, const std::string& user, const std::string& password,
            std::uint16_t sequence = 7) {
    Bytes out;
    EXPECT_EQ(BuildLoginRequest(out, sequence, password, device.ip, device.mac, user, version, kT), RequestError::None);
    return out;
}

// Address, netmask and gateway are new, while name, port and extra addresses are copied from the
// device, so a test can tell what a request changed from what it merely sent back. The device's
// present address goes in separately, since it identifies the target in the header and is not the
// new setting.
NetworkSettings NewSettings(const SimDevice& device, std::uint8_t dhcp) {
    NetworkSettings s;
    s.newIp = {10, 1, 2, 3};
    s.newNetmask = {255, 255, 0, 0};
    s.gateway = {10, 1, 0, 254};
    s.deviceIp = device.ip;
    s.mac = device.mac;
    s.nameWire = device.name;
    s.webPort = device.webPort;
    s.dhcp = dhcp;
    s.extraAddress1 = device.extra1;
    s.extraAddress2 = device.extra2;
    return s;
}

// The credentials are parameters rather than taken from the device, so that a test can send wrong
// ones. With dhcp left at 0 the request asks for a static address.
Bytes SetNetwork(const SimDevice& device, int version, const std::string& user, const std::string& password,
                 std::uint8_t dhcp = 0) {
    Bytes out;
    EXPECT_EQ(BuildSetNetworkRequest(out, 8, NewSettings(device, dhcp), user, password, version, kT),
              RequestError::None);
    return out;
}

// ---------------------------------------------------------------- fleet files

TEST(SimulatorFleet, ReadsEveryKey) {
    // Where the next test pins a default, the value here differs from it (port 8080 against 80,
    // user root against admin), so a key that was accepted but not stored would be noticed. The
    // MAC mixes upper and lower case hex digits, and both must be read.
    const std::string text = R"([{
        "name": "Gate", "model": "VXR-808K", "mac": "02:4E:7a:0a:0b:0c",
        "ip": "10.0.0.5", "netmask": "255.0.0.0", "gateway": "10.0.0.1",
        "extra1": "1.2.3.4", "extra2": "5.6.7.8", "mode": "dhcp", "webPort": 8080,
        "protocolVersion": 0, "user": "root", "password": "pw", "behaviour": "wrong-opcode",
        "clockSkew": -42, "broadcast": true}])";
    std::vector<SimDevice> fleet;
    std::string error;
    ASSERT_TRUE(ParseFleet(text, fleet, error)) << error;
    ASSERT_EQ(fleet.size(), 1u);
    const SimDevice& d = fleet[0];
    EXPECT_EQ(d.name, "Gate");
    EXPECT_EQ(d.model, "VXR-808K");
    EXPECT_EQ(d.mac, (MacBytes{0x02, 0x4e, 0x7a, 0x0a, 0x0b, 0x0c}));
    EXPECT_EQ(d.ip, (Ipv4Bytes{10, 0, 0, 5}));
    EXPECT_EQ(d.netmask, (Ipv4Bytes{255, 0, 0, 0}));
    EXPECT_EQ(d.gateway, (Ipv4Bytes{10, 0, 0, 1}));
    EXPECT_EQ(d.extra1, (Ipv4Bytes{1, 2, 3, 4}));
    EXPECT_EQ(d.extra2, (Ipv4Bytes{5, 6, 7, 8}));
    EXPECT_EQ(d.dhcp, 1);
    EXPECT_EQ(d.linkFlags, 0);
    EXPECT_EQ(d.webPort, 8080);
    // The file writes 0 for a device that answers both versions; 1 and 3 stand for themselves.
    EXPECT_EQ(d.protocolVersion, kBothVersions);
    EXPECT_EQ(d.user, "root");
    EXPECT_EQ(d.password, "pw");
    EXPECT_EQ(d.behaviour, Behaviour::WrongOpcode);
    EXPECT_EQ(d.clockSkewSeconds, -42);
    EXPECT_TRUE(d.answerByBroadcast);
}

TEST(SimulatorFleet, MissingKeysTakeDefaultsPerIndex) {
    std::vector<SimDevice> fleet;
    std::string error;
    ASSERT_TRUE(ParseFleet("[{}, {\"name\": \"Second\"}]", fleet, error)) << error;
    ASSERT_EQ(fleet.size(), 2u);
    EXPECT_EQ(fleet[0].mac, (MacBytes{0x02, 0x4e, 0x7a, 0, 0, 1}));
    EXPECT_EQ(fleet[1].mac, (MacBytes{0x02, 0x4e, 0x7a, 0, 0, 2}));
    EXPECT_EQ(fleet[0].ip, (Ipv4Bytes{192, 168, 1, 10}));
    EXPECT_EQ(fleet[1].ip, (Ipv4Bytes{192, 168, 1, 11}));
    EXPECT_EQ(fleet[1].name, "Second");
    EXPECT_EQ(fleet[0].model, "VXR-404K");
    EXPECT_EQ(fleet[0].user, "admin");
    EXPECT_EQ(fleet[0].password, "");
    EXPECT_EQ(fleet[0].protocolVersion, 1);
    EXPECT_EQ(fleet[0].webPort, 80);
    EXPECT_EQ(fleet[0].dhcp, 0);
    EXPECT_EQ(fleet[0].behaviour, Behaviour::Normal);
    EXPECT_FALSE(fleet[0].answerByBroadcast);

    // The vector still holds the two devices of the first parse, so this also shows that a
    // successful parse replaces the output rather than appending to it.
    ASSERT_TRUE(ParseFleet("[]", fleet, error)) << error;
    EXPECT_TRUE(fleet.empty());
}

TEST(SimulatorFleet, ModeSetsLinkFlagsAndDhcpByte) {
    struct Row {
        const char* json;
        std::uint8_t linkFlags;
        std::uint8_t dhcp;
    };
    // One mode is spread over two bytes: dhcp and none set the DHCP byte to 1 and 2, while pppoe
    // sets a link flag and leaves the DHCP byte at 0. An explicit linkFlags wins over what the
    // mode implies, so dhcp with linkFlags 3 gives 3 and 1. A dhcpByte given without a mode is
    // stored as it is, even a value such as 7 that no mode produces.
    const Row rows[] = {
        {R"([{"mode": "static"}])", 0, 0},
        {R"([{"mode": "dhcp"}])", 0, 1},
        {R"([{"mode": "pppoe"}])", 1, 0},
        {R"([{"mode": "none"}])", 0, 2},
        {R"([{"mode": "dhcp", "linkFlags": 3}])", 3, 1},
        {R"([{"dhcpByte": 7}])", 0, 7},
    };
    for (const Row& row : rows) {
        std::vector<SimDevice> fleet;
        std::string error;
        ASSERT_TRUE(ParseFleet(row.json, fleet, error)) << row.json << ": " << error;
        EXPECT_EQ(fleet[0].linkFlags, row.linkFlags) << row.json;
        EXPECT_EQ(fleet[0].dhcp, row.dhcp) << row.json;
    }
}

TEST(SimulatorFleet, RejectsBadValuesWithClearMessages) {
    struct Row {
        std::string json;
        const char* error;
    };
    // The second member is a fragment of the message, enough to show that it names the entry and
    // the key; the unknown key sits in the second entry, so the index must be 1. Limits are tried
    // one step outside: 65536 for a port, 65 bytes for a name of at most 64. The number 1e3 is
    // refused although it equals 1000, because of its exponent, and 3000000000 lies beyond a
    // signed 32-bit integer.
    const Row rows[] = {
        {"[{", "not valid JSON"},
        {R"({"name": "x"})", "JSON array"},
        {"[1]", "fleet[0]: must be an object"},
        {R"([{}, {"pasword": "x"}])", "fleet[1]: unknown key \"pasword\""},
        {R"([{"mac": "02:4e:7a:00:00"}])", "fleet[0].mac: \"02:4e:7a:00:00\" is not six hex pairs"},
        {R"([{"mac": "02-4e-7a-00-00-01"}])", "fleet[0].mac"},
        {R"([{"mac": 5}])", "fleet[0].mac: must be a string"},
        {R"([{"ip": "192.168.1.256"}])", "fleet[0].ip: \"192.168.1.256\" is not a dotted IPv4 address"},
        {R"([{"gateway": ""}])", "fleet[0].gateway"},
        {R"([{"mode": "auto"}])", "fleet[0].mode: \"auto\" is not static, dhcp, pppoe or none"},
        {R"([{"webPort": -1}])", "fleet[0].webPort: must be from 0 to 65535"},
        {R"([{"webPort": 65536}])", "fleet[0].webPort: must be from 0 to 65535"},
        {R"([{"webPort": "80"}])", "fleet[0].webPort: must be a whole number"},
        {R"([{"webPort": 80.5}])", "fleet[0].webPort: must be a whole number"},
        {R"([{"protocolVersion": 2}])", "fleet[0].protocolVersion: must be 1, 3, or 0"},
        {R"([{"protocolVersion": 4}])", "fleet[0].protocolVersion"},
        {R"([{"behaviour": "angry"}])", "fleet[0].behaviour: \"angry\" is not one of"},
        {R"([{"clockSkew": 1e3}])", "fleet[0].clockSkew: must be a whole number"},
        {R"([{"clockSkew": 3000000000}])", "fleet[0].clockSkew: must be from"},
        {R"([{"broadcast": "yes"}])", "fleet[0].broadcast: must be true or false"},
        {R"([{"linkFlags": 256}])", "fleet[0].linkFlags: must be from 0 to 255"},
        {R"([{"name": ")" + std::string(65, 'n') + R"("}])", "fleet[0].name: at most 64 bytes"},
        {R"([{"model": ")" + std::string(71, 'm') + R"("}])", "fleet[0].model: at most 70 bytes"},
        {R"([{"user": ")" + std::string(49, 'u') + R"("}])", "fleet[0].user: at most 48 bytes"},
    };
    for (const Row& row : rows) {
        // Filled beforehand, so that a parser that cleared its output before finding the error
        // would fail the size check below.
        std::vector<SimDevice> fleet = GenerateFleet(1);
        std::string error;
        EXPECT_FALSE(ParseFleet(row.json, fleet, error)) << row.json;
        EXPECT_NE(error.find(row.error), std::string::npos) << row.json << " gave: " << error;
        EXPECT_EQ(fleet.size(), 1u) << "a failed parse leaves the output alone";
    }
}

TEST(SimulatorFleet, LoadFleetNamesAMissingFile) {
    std::vector<SimDevice> fleet;
    std::string error;
    EXPECT_FALSE(LoadFleet("/nonexistent/fleet.json", fleet, error));
    EXPECT_NE(error.find("/nonexistent/fleet.json"), std::string::npos) << error;
}

TEST(SimulatorFleet, JsonFormRoundTrips) {
    std::vector<SimDevice> original = DemoFleet();
    original[0].linkFlags = 3;  // not one of the named modes
    // Values other than the defaults are needed here: a missing key is read as Normal and false,
    // so with those a writer that dropped the key would still seem to round-trip.
    original[1].behaviour = Behaviour::Garbage;
    original[1].answerByBroadcast = true;
    std::vector<SimDevice> back;
    std::string error;
    ASSERT_TRUE(ParseFleet(FleetToJson(original), back, error)) << error;
    ASSERT_EQ(back.size(), original.size());
    // The fields are compared one by one, so a field added to SimDevice needs its own line here,
    // or its loss on the way through JSON goes unnoticed.
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].name, original[i].name);
        EXPECT_EQ(back[i].model, original[i].model);
        EXPECT_EQ(back[i].mac, original[i].mac);
        EXPECT_EQ(back[i].ip, original[i].ip);
        EXPECT_EQ(back[i].netmask, original[i].netmask);
        EXPECT_EQ(back[i].gateway, original[i].gateway);
        EXPECT_EQ(back[i].extra1, original[i].extra1);
        EXPECT_EQ(back[i].extra2, original[i].extra2);
        EXPECT_EQ(back[i].webPort, original[i].webPort);
        EXPECT_EQ(back[i].linkFlags, original[i].linkFlags);
        EXPECT_EQ(back[i].dhcp, original[i].dhcp);
        EXPECT_EQ(back[i].protocolVersion, original[i].protocolVersion);
        EXPECT_EQ(back[i].user, original[i].user);
        EXPECT_EQ(back[i].password, original[i].password);
        EXPECT_EQ(back[i].behaviour, original[i].behaviour);
        EXPECT_EQ(back[i].clockSkewSeconds, original[i].clockSkewSeconds);
        EXPECT_EQ(back[i].answerByBroadcast, original[i].answerByBroadcast);
    }
}

TEST(SimulatorFleet, BehaviourNamesRoundTrip) {
    // Listed by hand, as the language offers no way to walk an enum. A new behaviour has to be
    // added here to be covered.
    const Behaviour all[] = {Behaviour::Normal,    Behaviour::Silent,  Behaviour::Refuse,
                             Behaviour::YesNo,     Behaviour::Late,    Behaviour::WrongOpcode,
                             Behaviour::Duplicate, Behaviour::Garbage, Behaviour::SilentOnSettings};
    std::set<std::string_view> names;
    for (Behaviour b : all) {
        names.insert(BehaviourName(b));
        EXPECT_EQ(ParseBehaviour(BehaviourName(b)), b);
    }
    // The set drops duplicates, so its size equals the list's only if no two behaviours share a
    // name.
    EXPECT_EQ(names.size(), std::size(all));
    // Names are matched with regard to case, and an unknown one gives an empty optional rather
    // than falling back to a default behaviour.
    EXPECT_FALSE(ParseBehaviour("Normal").has_value());
}

TEST(SimulatorFleet, GeneratedFleetIsDistinctAndPrivate) {
    // Zero must give an empty fleet. 450 is more than the 254 host numbers of one 192.168.x
    // network, so the generator has to move on to another third byte to keep the addresses
    // distinct without using 0 or 255 at the end.
    for (int n : {0, 1, 7, 450}) {
        const std::vector<SimDevice> fleet = GenerateFleet(n);
        ASSERT_EQ(fleet.size(), static_cast<std::size_t>(n));
        std::set<MacBytes> macs;
        std::set<Ipv4Bytes> ips;
        for (int i = 0; i < n; ++i) {
            const SimDevice& d = fleet[static_cast<std::size_t>(i)];
            macs.insert(d.mac);
            ips.insert(d.ip);
            // Versions alternate, beginning with version 1: a fleet of 7 has four version-1 and
            // three version-3 devices. The restart test at the end relies on this to know how many
            // replies a probe brings.
            EXPECT_EQ(d.protocolVersion, i % 2 == 0 ? 1 : 3);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for a prefix that does not scan the rest of the string.
            EXPECT_EQ(d.model.rfind("VXR-", 0), 0u) << d.model;
            EXPECT_EQ(d.mac[0], 0x02);
            EXPECT_EQ(d.mac[1], 0x4e);
            EXPECT_EQ(d.mac[2], 0x7a);
            EXPECT_EQ(d.ip[0], 192);
            EXPECT_EQ(d.ip[1], 168);
            EXPECT_NE(d.ip[3], 0);
            EXPECT_NE(d.ip[3], 255);
        }
        EXPECT_EQ(macs.size(), fleet.size());
        EXPECT_EQ(ips.size(), fleet.size());
    }
}

TEST(SimulatorFleet, DemoFleetShowsEveryCase) {
    const std::vector<SimDevice> fleet = DemoFleet();
    // At least one device has to satisfy each predicate; one device may serve several. Taking a
    // device out of the demo fleet can therefore fail a line below that seems unrelated to it.
    auto any = [&](auto predicate) { return std::any_of(fleet.begin(), fleet.end(), predicate); };
    EXPECT_TRUE(any([](const SimDevice& d) { return d.protocolVersion == 1; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.protocolVersion == 3; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.protocolVersion == kBothVersions; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.linkFlags == 0 && d.dhcp == 0; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.linkFlags == 0 && d.dhcp == 1; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return (d.linkFlags & 1) != 0; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.model.rfind("VXR", 0) != 0; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.password == "1234"; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.webPort == 8080; }));
    EXPECT_TRUE(any([](const SimDevice& d) { return d.password.empty() && d.user == "admin"; }));
}

// ---------------------------------------------------------------- request decoding

TEST(SimulatorDecode, ChecksCredentialsOfBothRequestsAndVersions) {
    struct Row {
        int version;
        bool setNetwork;
        const char* user;
        const char* password;
        Verdict expected;
    };
    // With both user and password wrong the version-1 verdict is WrongUser, so the user is judged
    // first. In version 3 the password also keys the encryption of the body, so a wrong one leaves
    // the user name unreadable and the verdict is WrongPassword. The near misses are one character
    // short and one too long, so a comparison of a common prefix would not do.
    const Row rows[] = {
        {1, false, "admin", "s3cret", Verdict::Accepted},  {1, false, "admin", "s3cre", Verdict::WrongPassword},
        {1, false, "Admin", "s3cret", Verdict::WrongUser}, {1, false, "", "", Verdict::WrongUser},
        {1, true, "admin", "s3cret", Verdict::Accepted},   {1, true, "admin", "", Verdict::WrongPassword},
        {3, false, "admin", "s3cret", Verdict::Accepted},  {3, false, "admin", "s3cret!", Verdict::WrongPassword},
        {3, false, "admi", "s3cret", Verdict::WrongUser},  {3, true, "admin", "s3cret", Verdict::Accepted},
        {3, true, "admin", "", Verdict::WrongPassword},    {3, true, "root", "s3cret", Verdict::WrongUser},
    };
    SimDevice device = Device(5, 1);
    device.password = "s3cret";
    for (const Row& row : rows) {
        const Bytes datagram = row.setNetwork ? SetNetwork(device, row.version, row.user, row.password)
                                              : Login(device, row.version, row.user, row.password);
        const DecodedRequest decoded = DecodeRequest(datagram, device.user, device.password);
        SCOPED_TRACE(testing::Message() << "v" << row.version << (row.setNetwork ? " set-network " : " login ")
                                        << row.user << "/" << row.password);
        EXPECT_EQ(decoded.verdict, row.expected) << decoded.reason;
        EXPECT_EQ(decoded.head.version, row.version);
        EXPECT_EQ(decoded.head.kind, row.setNetwork ? RequestKind::SetNetwork : RequestKind::Login);
        EXPECT_EQ(decoded.head.targetMac, device.mac);
        EXPECT_EQ(decoded.head.targetIp, device.ip);
        EXPECT_EQ(decoded.head.sequence, row.setNetwork ? 8 : 7);
        // Version 1 has no time block after its header, so there is no time to compare.
        if (row.version == 3) {
            EXPECT_EQ(decoded.head.timeStamp, kT);
        }
        if (row.expected == Verdict::Accepted) {
            // The call to front() runs only when the check fails, because the macro evaluates the
            // streamed message on failure alone. That matters, as front() on an empty vector is
            // undefined.
            EXPECT_TRUE(decoded.notes.empty()) << decoded.notes.front();
        }
        // Holds for refused requests too: neither the device's password nor an attempt that
        // contains it, such as s3cret!, may be quoted in the explanation.
        EXPECT_EQ(decoded.reason.find("s3cret"), std::string::npos) << decoded.reason;
    }
}

TEST(SimulatorDecode, ReadsTheNetworkBlockOfBothVersions) {
    SimDevice device = Device(9, 3);
    device.webPort = 8080;
    // The block lies behind the credentials in both versions but is encrypted in version 3, so the
    // same expectations for both show that decryption and offsets agree.
    for (int version : {1, 3}) {
        for (std::uint8_t dhcp : {std::uint8_t{0}, std::uint8_t{1}}) {
            const DecodedRequest decoded = DecodeRequest(SetNetwork(device, version, "admin", "", dhcp), "admin", "");
            ASSERT_EQ(decoded.verdict, Verdict::Accepted) << decoded.reason;
            const NetworkBlock& n = decoded.network;
            EXPECT_EQ(n.ip, (Ipv4Bytes{10, 1, 2, 3}));
            EXPECT_EQ(n.netmask, (Ipv4Bytes{255, 255, 0, 0}));
            EXPECT_EQ(n.gateway, (Ipv4Bytes{10, 1, 0, 254}));
            EXPECT_EQ(n.name, device.name);
            EXPECT_EQ(n.webPort, 8080);
            EXPECT_EQ(n.extra1, device.extra1);
            EXPECT_EQ(n.extra2, device.extra2);
            EXPECT_EQ(n.linkFlags, 0);
            // The DHCP setting travels twice in the block, and a correct client writes the same
            // value in both places. The decoder keeps them apart so that a difference can be
            // noted.
            EXPECT_EQ(n.dhcpChoice, dhcp);
            EXPECT_EQ(n.dhcpEnabled, dhcp);
        }
    }
}

// Built byte by byte rather than by the client's builder, so that both sides are not
// wrong in the same way.
TEST(SimulatorDecode, AcceptsHandMadeRequests) {
    // The same six bytes stand in the header below from offset 6. They are needed separately
    // because the version-3 key and counter are derived from them.
    const MacBytes mac{0x02, 0x4e, 0x7a, 0x11, 0x22, 0x33};

    // 150 bytes are the 22 of the header and 128 of credentials, which are two zero-filled Base64
    // fields of 64 bytes: the user at 22 and the password at 86.
    Bytes v1(150, 0);
    // Numbers are little-endian. After the two magic bytes come the sequence (3), the opcode
    // (0x00A3, login), the MAC, the IP address, two status bytes, the version at 18 and the body
    // length at 20, here 0x80 for 128.
    const std::uint8_t header[] = {0xFD, 0xFD, 0x03, 0x00, 0xA3, 0x00, 0x02, 0x4e, 0x7a, 0x11, 0x22,
                                   0x33, 192,  168,  1,    20,   0x77, 0x77, 0x01, 0x00, 0x80, 0x00};
    std::copy(std::begin(header), std::end(header), v1.begin());
    std::memcpy(v1.data() + 22, "YWRtaW4=", 8);  // "admin"
    std::memcpy(v1.data() + 86, "MTIzNA==", 8);  // "1234"
    DecodedRequest decoded = DecodeRequest(v1, "admin", "1234");
    EXPECT_EQ(decoded.verdict, Verdict::Accepted) << decoded.reason;
    EXPECT_EQ(decoded.head.sequence, 3);
    EXPECT_EQ(decoded.head.targetMac, mac);

    Bytes v3(158, 0);
    std::copy(std::begin(header), std::end(header), v3.begin());
    // The version is the one header byte that changes. The length field stays at 128 although the
    // datagram is 8 bytes longer, because it counts the body and not the time block.
    v3[18] = 0x03;
    // 1234567890 is 0x499602D2, lowest byte first. The 0xFFFF that follows is also passed to
    // MakeToken, and the whole block goes into the counter, so the three must agree for the body
    // to decrypt and the token to match.
    const std::uint8_t timeBlock[] = {0xD2, 0x02, 0x96, 0x49, 0xFF, 0xFF, 0x00, 0x00};  // 1234567890
    std::copy(std::begin(timeBlock), std::end(timeBlock), v3.begin() + 22);
    // The body is first laid out in the clear, with the user at 0 as in version 1 but a token at
    // 64 in place of the password. It is then encrypted as a whole to offset 30, behind the header
    // and the time block.
    std::uint8_t body[128] = {};
    std::memcpy(body, "YWRtaW4=", 8);
    const std::uint8_t password[] = {'1', '2', '3', '4'};
    ASSERT_TRUE(MakeToken(password, 4, 1234567890u, 0xFFFF, body + 64));
    // The key depends on both the password and the target's MAC, so the same password gives
    // another key on another device.
    BodyKeyMaterial material{};
    ASSERT_TRUE(MakeBodyKeyMaterial("1234", mac.data(), material));
    const CounterBlock counter = MakeCounterBlock(mac.data(), timeBlock);
    ASSERT_EQ(AesCtrEncrypt(material.data(), body, 128, v3.data() + 30, 128, counter), 128);
    decoded = DecodeRequest(v3, "admin", "1234");
    EXPECT_EQ(decoded.verdict, Verdict::Accepted) << decoded.reason;
    EXPECT_EQ(decoded.head.timeStamp, 1234567890u);
    EXPECT_EQ(DecodeRequest(v3, "admin", "12345").verdict, Verdict::WrongPassword);
}

TEST(SimulatorDecode, NotesWhatACorrectClientWouldNotSend) {
    const SimDevice device = Device(4, 1);
    // Version 1 is used because its body is plain: single bytes can be altered in the finished
    // datagram without disturbing an encryption. DHCP is on, so that clearing one of its two bytes
    // makes them differ.
    Bytes datagram = SetNetwork(device, 1, "admin", "", 1);
    // 22 is the size of the header; the number added to it is the offset within the body.
    datagram[22 + 198] = 0x01;  // linkFlags
    datagram[22 + 216] = 0x00;  // dhcpEnabled no longer equals the choice at 199
    datagram[16] = 0x00;        // status
    const DecodedRequest decoded = DecodeRequest(datagram, "admin", "");
    // Such oddities do not lead to a refusal: the request is carried out and the decoder merely
    // lists them as notes.
    ASSERT_EQ(decoded.verdict, Verdict::Accepted) << decoded.reason;
    std::string all;
    for (const auto& note : decoded.notes) all += note + "|";
    EXPECT_NE(all.find("linkFlags"), std::string::npos) << all;
    EXPECT_NE(all.find("DHCP bytes differ"), std::string::npos) << all;
    EXPECT_NE(all.find("status"), std::string::npos) << all;
}

TEST(SimulatorDecode, RejectsWhatIsNotARequest) {
    const SimDevice device = Device(4, 3);
    // A valid request, from which the rows depart in mostly one respect, so that a refusal can be
    // traced to that change. The expected reason then shows that the intended check made the
    // refusal and not an earlier one.
    const Bytes login = Login(device, 1, "admin", "");
    struct Row {
        const char* what;
        Bytes datagram;
        const char* reason;
    };
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes copy = login;
        copy[at] = value;
        return copy;
    };
    // The version decides the expected size: the same 150 bytes that pass as version 1 must be
    // refused once byte 18 says 3, as that needs 158. Both opcode bytes are tried, because a
    // decoder that looked at the low one alone would take 0x01a3 for a login.
    const Row rows[] = {
        {"empty", {}, "shorter"},
        {"21 bytes", Bytes(login.begin(), login.begin() + 21), "shorter"},
        {"one byte short", Bytes(login.begin(), login.end() - 1), "149 bytes, expected 150"},
        {"one byte long",
         [&] {
             Bytes b = login;
             b.push_back(0);
             return b;
         }(),
         "151 bytes"},
        {"magic", with(0, 0xFE), "magic"},
        {"discovery opcode", with(4, 0xA1), "opcode 0x00a1"},
        {"opcode high byte", with(5, 0x01), "opcode 0x01a3"},
        {"version 2", with(18, 2), "version 2"},
        {"version 3 at version 1 size", with(18, 3), "150 bytes, expected 158"},
        {"length field", with(20, 0xD9), "length field 217"},
        {"yesno", Bytes{'y', 'e', 's', 'n', 'o'}, "shorter"},
    };
    for (const Row& row : rows) {
        const DecodedRequest decoded = DecodeRequest(row.datagram, "admin", "");
        EXPECT_EQ(decoded.verdict, Verdict::NotARequest) << row.what;
        EXPECT_NE(decoded.reason.find(row.reason), std::string::npos) << row.what << " gave: " << decoded.reason;
        // The row with opcode 0x00a1 matters here: it carries the opcode of a probe at the size of
        // a login, and must be taken for neither.
        EXPECT_FALSE(ReadProbe(row.datagram).has_value()) << row.what;
    }
}

TEST(SimulatorDecode, ReadsOnlyWellFormedProbes) {
    const DiscoveryProbeV1 v1 = BuildDiscoveryProbeV1();
    const DiscoveryProbeV3 v3 = BuildDiscoveryProbeV3(kT);
    ASSERT_TRUE(ReadProbe(v1).has_value());
    EXPECT_EQ(ReadProbe(v1)->version, 1);
    ASSERT_TRUE(ReadProbe(v3).has_value());
    EXPECT_EQ(ReadProbe(v3)->version, 3);
    // A MAC of all 0xFF addresses every device; ProbeFor overwrites it to reach a single one.
    EXPECT_EQ(ReadProbe(v3)->targetMac, (MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    Bytes wrongLength(v3.begin(), v3.end());
    // This clears the low byte and turns 0x5015 into 0x5000. The other two cases leave the header
    // whole and make its version disagree with the size: a version-1 probe padded to 30 bytes and
    // a version-3 probe cut to 22.
    wrongLength[20] = 0;  // the version-3 probe carries 0x5015 there
    EXPECT_FALSE(ReadProbe(wrongLength).has_value());
    Bytes v1WithV3Size(v1.begin(), v1.end());
    v1WithV3Size.resize(30, 0);
    EXPECT_FALSE(ReadProbe(v1WithV3Size).has_value());
    Bytes v3AtV1Size(v3.begin(), v3.begin() + 22);
    EXPECT_FALSE(ReadProbe(v3AtV1Size).has_value());
}

// Every single-bit change to a field that the device derives its keys or its decision
// from must be refused or not taken as a request; only sequence, target IP and status
// may change. And no input of any length is read past its end (sanitizer builds).
TEST(SimulatorDecode, SurvivesCorruptionAndArbitraryInput) {
    const SimDevice device = Device(6, 3);
    for (int version : {1, 3}) {
        const Bytes original = SetNetwork(device, version, "admin", "pw");
        ASSERT_EQ(DecodeRequest(original, "admin", "pw").verdict, Verdict::Accepted);
        // Covers bytes 0 to 149 in version 1 and 0 to 157 in version 3. The network block behind
        // them is left out, because a flipped bit in an address there is just another address.
        const std::size_t credentialsEnd = (version == 3 ? 30u : 22u) + 128u;
        for (std::size_t at = 0; at < credentialsEnd; ++at) {
            // The version-1 decoder has no use for the MAC: the simulator picks the
            // device by it before decoding.
            const bool harmless = (at >= 2 && at < 4) || (at >= 12 && at < 18) || (version == 1 && at >= 6 && at < 12);
            // In version 3 the MAC is not among the harmless bytes: it enters the key and the
            // counter, so a change spoils the decrypted body. The time block is not harmless
            // either, since the counter and the token are made from it.
            for (int bit = 0; bit < 8; ++bit) {
                Bytes changed = original;
                changed[at] = static_cast<std::uint8_t>(changed[at] ^ (1u << bit));
                const Verdict verdict = DecodeRequest(changed, "admin", "pw").verdict;
                if (harmless) {
                    EXPECT_EQ(verdict, Verdict::Accepted) << "v" << version << " byte " << at;
                } else {
                    EXPECT_NE(verdict, Verdict::Accepted) << "v" << version << " byte " << at << " bit " << bit;
                }
            }
        }
    }

    // The fixed seed gives the same junk on each run of one build, so a length that fails can be
    // looked at again.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length <= 1500; ++length) {
        Bytes junk(length);
        for (auto& b : junk) b = static_cast<std::uint8_t>(byte(random));
        // Random bytes would match the magic about once in 65536 tries and otherwise be turned
        // away at once, leaving the later checks unvisited.
        if (length >= 2) junk[0] = junk[1] = 0xFD;  // get past the first check
        // An exact-size buffer, so that any read past the end is a sanitizer finding.
        const auto owned = std::make_unique<std::uint8_t[]>(length + 1);
        std::copy(junk.begin(), junk.end(), owned.get());
        const std::span<const std::uint8_t> view(owned.get(), length);
        EXPECT_NE(DecodeRequest(view, "admin", "").verdict, Verdict::Accepted);
        (void)ReadProbe(view);
        (void)ReadRequestHead(view);
    }
}

TEST(SimulatorDecode, Base64FieldIsStrict) {
    using namespace std::string_literals;
    struct Row {
        std::string field;
        std::optional<std::string> expected;
    };
    // The s suffix keeps embedded zero bytes, which the row with a byte after the end depends on.
    // YQ== is the strict form of the letter a: Q is 010000, whose last four bits are unused and
    // zero. R is 010001, so YR== would decode to the same letter but is refused. The last row
    // fills the field, so there is no zero byte to mark its end.
    const Row rows[] = {
        {""s, ""s},
        {"YQ=="s, "a"s},
        {"YWI="s, "ab"s},
        {"YWJj"s, "abc"s},
        {"YWRtaW4="s, "admin"s},
        {"YWRtaW4"s, std::nullopt},     // not a multiple of four
        {"YR=="s, std::nullopt},        // bits below the last byte set
        {"Y==="s, std::nullopt},        // too much padding
        {"YQ==YQ=="s, std::nullopt},    // padding inside
        {"YW\x01j"s, std::nullopt},     // not the alphabet
        {"YWJj\0\x01"s, std::nullopt},  // a byte after the end
        {std::string(64, 'A'), std::string(48, '\0')},
    };
    for (const Row& row : rows) {
        // Zero-filled like the field in a request: shorter text ends at the first zero, and only
        // zeros may follow.
        std::uint8_t field[64] = {};
        std::copy(row.field.begin(), row.field.end(), field);
        EXPECT_EQ(DecodeBase64Field(std::span<const std::uint8_t>(field, 64)), row.expected)
            << row.field.size() << " characters: " << row.field;
    }
}

// ---------------------------------------------------------------- on the wire

// A client-side socket on loopback that records what arrives, on its own thread.
class Peer {
public:
    // The thread starts in the body, when the members it uses (socket, stop signal, mutex,
    // condition and list) have been constructed.
    Peer() {
        EXPECT_TRUE(socket_.Open("127.0.0.1"));
        thread_ = std::thread([this] { Run(); });
    }
    // The signal has to come before the join: it ends the wait in Run, and without it the join
    // would hang. The join in turn must finish before the members are destroyed, since the thread
    // still uses them.
    ~Peer() {
        stop_.Set();
        thread_.join();
    }

    std::uint16_t Port() const { return socket_.LocalPort(); }

    // A failed ASSERT leaves this function but not the test that called it. The failure is
    // recorded, and the caller goes on to wait for a reply.
    void Send(std::uint16_t port, const Bytes& bytes) {
        ASSERT_TRUE(socket_.SendTo({127, 0, 0, 1}, port, bytes.data(), bytes.size()));
    }

    // Waits until `count` datagrams have arrived in all; returns everything so far.
    std::vector<Bytes> WaitFor(std::size_t count, std::chrono::milliseconds limit = 2000ms) {
        std::unique_lock lock(mutex_);
        // Running out of time is not reported, so callers check the size before they index. The
        // list is copied and stays in place, which is why tests call Take before they count
        // afresh. Returning at the wanted number does not prove that no further datagram follows.
        arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
        return received_;
    }

    // Waits until a datagram that `marks` is true for has arrived; returns what came
    // before it (the marker excluded) and leaves what came after.
    std::optional<std::vector<Bytes>> Until(const std::function<bool(const Bytes&)>& marks,
                                            std::chrono::milliseconds limit = 2000ms) {
        std::unique_lock lock(mutex_);
        std::optional<std::vector<Bytes>> before;
        // The predicate runs with the mutex held and itself cuts the list when it finds the
        // marker; the wait ends at the first true, so this happens once. With x, marker, y
        // received it returns x and leaves y. Since the lock is held, the callback must not call
        // back into the Peer.
        arrived_.wait_for(lock, limit, [&] {
            for (std::size_t i = 0; i < received_.size(); ++i) {
                if (marks(received_[i])) {
                    before.emplace(received_.begin(), received_.begin() + static_cast<long>(i));
                    received_.erase(received_.begin(), received_.begin() + static_cast<long>(i) + 1);
                    return true;
                }
            }
            return false;
        });
        // No value means that the marker did not come in time, and the list is untouched. An empty
        // vector means that it came and nothing was before it.
        return before;
    }

    std::vector<Bytes> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }

private:
    void Run() {
        Bytes buffer(2048);
        // Waiting and receiving happen without the mutex, so a test can read the list while the
        // thread is idle. Another result than Readable ends the thread.
        while (socket_.WaitReadable(stop_) == UdpSocket::Wait::Readable) {
            const long n = socket_.Receive(buffer.data(), buffer.size(), nullptr);
            // A failed receive is skipped and the loop goes on. Zero is no failure but an empty
            // datagram, and is recorded as one.
            if (n < 0) continue;
            std::lock_guard lock(mutex_);
            received_.emplace_back(buffer.begin(), buffer.begin() + n);
            arrived_.notify_all();
        }
    }

    UdpSocket socket_;
    StopSignal stop_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Bytes> received_;
    std::thread thread_;
};

// Guarded by a mutex so that a log sink may be called on another thread than the one that reads
// the lines. All returns a copy, which stays valid while further lines are added.
class LogLines {
public:
    void Add(const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> All() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Pins the clock to kNow and the delay of late answers to kLate. Without a LogLines the simulator
// is silent.
SimOptions LoopbackOptions(LogLines* log = nullptr) {
    SimOptions options;
    options.clock = [] { return kNow; };
    options.lateAnswerMs = static_cast<int>(kLate.count());
    if (log != nullptr) {
        // The sink keeps the bare pointer, so the LogLines must outlive the simulator. The log
        // test gets this by declaring it first, as locals are destroyed in reverse order.
        options.logSink = [log](const std::string& line) { log->Add(line); };
    } else {
        options.log = false;
    }
    return options;
}

Bytes ProbeV1() {
    const DiscoveryProbeV1 probe = BuildDiscoveryProbeV1();
    return Bytes(probe.begin(), probe.end());
}

Bytes ProbeV3() {
    const DiscoveryProbeV3 probe = BuildDiscoveryProbeV3(kT);
    return Bytes(probe.begin(), probe.end());
}

// A version-3 probe that only the device with this MAC answers.
Bytes ProbeFor(const MacBytes& mac) {
    Bytes probe = ProbeV3();
    // The target MAC is at offset 6 of the header, and no other part of the probe depends on it,
    // so it can be patched in the finished bytes.
    std::copy(mac.begin(), mac.end(), probe.begin() + 6);
    return probe;
}

// A datagram that ends before the MAC does, such as the five bytes of yesno, gives zeros instead
// of a read past its end. The marker predicates can thus be run on whatever arrives.
MacBytes MacOf(const Bytes& datagram) {
    MacBytes mac{};
    if (datagram.size() >= 12) std::copy(datagram.begin() + 6, datagram.begin() + 12, mac.begin());
    return mac;
}

void ExpectDescribes(const Bytes& reply, const SimDevice& d, int version, std::uint16_t sequence = 0) {
    SCOPED_TRACE(d.name + " v" + std::to_string(version));
    // Fixed offsets are read from here on, so the size has to stop the helper when it is wrong.
    ASSERT_EQ(reply.size(), version == 3 ? kReplyV3Size : kReplyV1Size);
    const PacketHeader header = ReadHeader(reply.data());
    EXPECT_EQ(reply[0], 0xFD);
    EXPECT_EQ(reply[1], 0xFD);
    EXPECT_EQ(header.sequence, sequence);
    EXPECT_EQ(header.opcode, kOpcodeDiscovery);
    EXPECT_EQ(header.targetMac, d.mac);
    EXPECT_EQ(header.targetIp, d.ip);
    EXPECT_EQ(header.status, 0);
    EXPECT_EQ(header.protocolVersion, version);

    // The description starts at 22 in version 1 and, after the 8-byte time block, at 30 in version
    // 3. From there on the offsets are the same in both.
    std::size_t base = kHeaderSize;
    if (version == 3) {
        // kNow is unsigned and 64 bits wide, but a negative skew still works because the sum
        // wraps: with -7 the result is 1699999993.
        EXPECT_EQ(GetLe32(reply.data() + 22), static_cast<std::uint32_t>(kNow + d.clockSkewSeconds));
        EXPECT_EQ(reply[26], 0xFF);
        EXPECT_EQ(reply[27], 0xFF);
        EXPECT_EQ(reply[28], 0x00);
        EXPECT_EQ(reply[29], 0x00);
        base += kTimeBlockSize;
    }
    const std::uint8_t* info = reply.data() + base;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + info::kModelName)), d.model);
    EXPECT_TRUE(std::equal(d.mac.begin(), d.mac.end(), info + info::kMacAddress));
    // Read up to the first zero byte, so the name must be shorter than its field. A name of the
    // full 64 bytes cannot be checked with this helper.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + info::kDeviceName)), d.name);
    EXPECT_EQ(Ipv4::FromBytes(info + info::kIpAddress).ToString(), Ipv4::FromBytes(d.ip.data()).ToString());
    EXPECT_EQ(GetLe16(info + info::kWebPort), d.webPort);
    EXPECT_EQ(info[info::kLinkFlags], d.linkFlags);
    EXPECT_EQ(Ipv4::FromBytes(info + info::kNetmask).ToString(), Ipv4::FromBytes(d.netmask.data()).ToString());
    EXPECT_EQ(Ipv4::FromBytes(info + info::kGateway).ToString(), Ipv4::FromBytes(d.gateway.data()).ToString());
    EXPECT_EQ(Ipv4::FromBytes(info + info::kExtraAddress1).ToString(), Ipv4::FromBytes(d.extra1.data()).ToString());
    EXPECT_EQ(Ipv4::FromBytes(info + info::kExtraAddress2).ToString(), Ipv4::FromBytes(d.extra2.data()).ToString());
    EXPECT_EQ(info[info::kDhcpEnabled], d.dhcp);

    // The same bytes must make the record the searcher would store.
    DeviceRecord record;
    ASSERT_TRUE(
        FillRecord(record, MakeQueuedReply(version, reply.data(), reply.size()), 0, static_cast<std::uint32_t>(kNow)));
    EXPECT_EQ(record.protocolVersion, version);
    if (version == 3) {
        // The stored difference is our clock minus the device's. A device 5 seconds ahead reports
        // kNow + 5, which gives -5, hence the changed sign.
        EXPECT_EQ(record.clockDelta, -d.clockSkewSeconds);
    }
}

TEST(SimulatorNet, EachProbeIsAnsweredByTheDevicesOfItsVersion) {
    SimDevice a = Device(1, 1);
    a.webPort = 8080;
    a.dhcp = 1;
    SimDevice b = Device(2, 3);
    b.clockSkewSeconds = 5;
    b.linkFlags = 1;
    b.model = "CAM-100";
    SimDevice both = Device(3, kBothVersions);
    both.clockSkewSeconds = -7;
    both.dhcp = 2;
    both.name = std::string(64, 'N');  // fills its field, no terminator
    const std::vector<SimDevice> fleet{a, b, both};

    Simulator simulator(fleet, LoopbackOptions());
    ASSERT_TRUE(simulator.Start());
    ASSERT_NE(simulator.Port(), 0);
    Peer peer;

    peer.Send(simulator.Port(), ProbeV1());
    std::vector<Bytes> replies = peer.WaitFor(2);
    ASSERT_EQ(replies.size(), 2u);
    // Devices answer in the order of the fleet, which the comparisons by index in this and the
    // next test rely on.
    EXPECT_EQ(MacOf(replies[0]), a.mac);
    EXPECT_EQ(MacOf(replies[1]), both.mac);
    ExpectDescribes(replies[0], a, 1);
    // A 64-byte name runs into the IP address; compare its field alone.
    EXPECT_TRUE(std::equal(both.name.begin(), both.name.end(), replies[1].begin() + 22 + info::kDeviceName));
    peer.Take();

    Bytes probe = ProbeV3();
    // The sequence of a probe comes back in its replies. The probe is otherwise the same as the
    // plain one.
    PutLe16(probe.data() + 2, 0x1234);
    peer.Send(simulator.Port(), probe);
    replies = peer.WaitFor(2);
    ASSERT_EQ(replies.size(), 2u);
    ExpectDescribes(replies[0], b, 3, 0x1234);
    EXPECT_EQ(MacOf(replies[1]), both.mac);
    EXPECT_EQ(GetLe32(replies[1].data() + 22), static_cast<std::uint32_t>(kNow - 7));

    // Nothing further arrives: a probe for one device proves the earlier ones are done.
    peer.Take();
    peer.Send(simulator.Port(), ProbeFor(a.mac));  // a speaks only version 1
    peer.Send(simulator.Port(), ProbeFor(b.mac));
    const auto before = peer.Until([&](const Bytes& d) { return MacOf(d) == b.mac; });
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(before->empty());

    simulator.Stop();  // a counter moves only after its send returned
    const SimCounters counters = simulator.Counters();
    // The four probes are one of version 1, one of version 3 and two for single devices; the one
    // for a counts although it brought no reply. The five replies are two, two and one.
    EXPECT_EQ(counters.probes, 4u);
    EXPECT_EQ(counters.replies, 5u);
    EXPECT_EQ(counters.requests, 0u);
}

TEST(SimulatorNet, FullDescriptionMatchesForEveryDemoDevice) {
    const std::vector<SimDevice> fleet = DemoFleet();
    Simulator simulator(fleet, LoopbackOptions());
    ASSERT_TRUE(simulator.Start());
    Peer peer;
    for (int version : {1, 3}) {
        std::vector<const SimDevice*> expected;
        for (const SimDevice& d : fleet) {
            // The pointers refer into fleet, which is const and outlives the loop. Keeping its
            // order lets the replies be matched by position.
            if (d.SpeaksVersion(version)) expected.push_back(&d);
        }
        peer.Send(simulator.Port(), version == 1 ? ProbeV1() : ProbeV3());
        const std::vector<Bytes> replies = peer.WaitFor(expected.size());
        ASSERT_EQ(replies.size(), expected.size());
        for (std::size_t i = 0; i < replies.size(); ++i) ExpectDescribes(replies[i], *expected[i], version);
        peer.Take();
    }
}

// Sends `request`, then a probe that only `marker` answers; returns what the device
// sent before the marker's reply.
std::vector<Bytes> Exchange(Peer& peer, std::uint16_t port, const Bytes& request, const SimDevice& marker) {
    // The marker must speak version 3 and must not be the device under test. Its reply is
    // recognised by size as well as MAC, so an answer to a request, being far shorter, is not
    // taken for it.
    peer.Send(port, request);
    peer.Send(port, ProbeFor(marker.mac));
    auto before = peer.Until([&](const Bytes& d) { return d.size() == kReplyV3Size && MacOf(d) == marker.mac; });
    EXPECT_TRUE(before.has_value()) << "the marker device did not answer";
    // Without a marker reply the result looks like silence, but the failure above has been
    // recorded, so a test that expects silence does not pass by mistake.
    return before.value_or(std::vector<Bytes>{});
}

TEST(SimulatorNet, AnswersAsEachBehaviourSays) {
    struct Row {
        Behaviour behaviour;
        bool setNetwork;
        // What the client makes of each datagram that arrives before the marker.
        std::vector<int> classified;
        // Whether the device holds the new address afterwards. This is separate from the answer:
        // with WrongOpcode and Late the settings are applied although the client gets no usable
        // answer in time before the marker.
        bool changes;
    };
    // +1 is an acceptance, -1 a refusal and 0 a datagram that the client does not take as an
    // answer. Refuse turns down new settings but still lets the login through, and
    // SilentOnSettings also answers the login. The empty list for Late means nothing before the
    // marker; its answer is awaited separately below.
    const Row rows[] = {
        {Behaviour::Normal, false, {+1}, false},
        {Behaviour::Normal, true, {+1}, true},
        {Behaviour::Silent, false, {}, false},
        {Behaviour::Silent, true, {}, false},
        {Behaviour::Refuse, false, {+1}, false},
        {Behaviour::Refuse, true, {-1}, false},
        {Behaviour::YesNo, false, {-1}, false},
        {Behaviour::YesNo, true, {-1}, false},
        {Behaviour::WrongOpcode, true, {0}, true},
        {Behaviour::Duplicate, true, {+1, +1}, true},
        {Behaviour::Garbage, false, {0, +1, 0}, false},
        {Behaviour::Late, true, {}, true},
        {Behaviour::SilentOnSettings, false, {+1}, false},
        {Behaviour::SilentOnSettings, true, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(BehaviourName(row.behaviour)) + (row.setNetwork ? " set-network" : " login"));
        for (int version : {1, 3}) {
            SCOPED_TRACE("v" + std::to_string(version));
            SimDevice device = Device(1, kBothVersions);
            device.password = "pw";
            device.behaviour = row.behaviour;
            device.clockSkewSeconds = 11;
            const SimDevice marker = Device(99, 3);
            // A new simulator for each row and version, because an accepted change would otherwise
            // carry over and hide whether the next request did anything.
            Simulator simulator({device, marker}, LoopbackOptions());
            ASSERT_TRUE(simulator.Start());
            Peer peer;

            const Bytes request =
                row.setNetwork ? SetNetwork(device, version, "admin", "pw") : Login(device, version, "admin", "pw");
            // Taken before the request leaves, so the measured time includes the whole delay and
            // cannot come out shorter than kLate for a device that waits properly.
            const auto sent = std::chrono::steady_clock::now();
            std::vector<Bytes> got = Exchange(peer, simulator.Port(), request, marker);
            if (row.behaviour == Behaviour::Late) {
                EXPECT_TRUE(got.empty());
                // Exchange has removed the marker's reply and what came before it, so the first
                // datagram in the list is now the late answer.
                got = peer.WaitFor(1);
                EXPECT_GE(std::chrono::steady_clock::now() - sent, kLate);
                ASSERT_EQ(got.size(), 1u);
                EXPECT_EQ(ClassifyAnswer(got[0].data(), got[0].size()).result, +1);
            } else {
                ASSERT_EQ(got.size(), row.classified.size());
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(ClassifyAnswer(got[i].data(), got[i].size()).result, row.classified[i]) << i;
                    if (row.behaviour == Behaviour::YesNo) {
                        EXPECT_EQ(got[i], (Bytes{'y', 'e', 's', 'n', 'o'}));
                    }
                    // The real answer is in the middle. The junk around it must not have the size
                    // of a discovery reply, which a search could otherwise take for a recorder.
                    if (row.behaviour == Behaviour::Garbage && i != 1) {
                        EXPECT_NE(got[i].size(), kReplyV1Size);
                        EXPECT_NE(got[i].size(), kReplyV3Size);
                    }
                }
                if (row.behaviour == Behaviour::Duplicate) {
                    EXPECT_EQ(got[0], got[1]);
                }
                if (row.behaviour == Behaviour::WrongOpcode) {
                    // The status still says success, so the opcode is what makes the client pass
                    // over this answer.
                    EXPECT_EQ(GetLe16(got[0].data() + 4), kOpcodeDiscovery);
                    EXPECT_EQ(GetLe16(got[0].data() + 16), 0);
                }
            }
            // Index 0 is the device under test and index 1 the marker.
            const SimDevice now = simulator.Devices()[0];
            EXPECT_EQ(now.ip, row.changes ? (Ipv4Bytes{10, 1, 2, 3}) : device.ip);
        }
    }
}

TEST(SimulatorNet, AnswerHeaderCarriesSequenceIdentityAndClock) {
    SimDevice device = Device(2, kBothVersions);
    device.clockSkewSeconds = -30;
    const SimDevice marker = Device(99, 3);
    Simulator simulator({device, marker}, LoopbackOptions());
    ASSERT_TRUE(simulator.Start());
    Peer peer;
    for (int version : {1, 3}) {
        for (bool good : {true, false}) {
            // The two bytes of the sequence differ, so an answer that swapped them or kept just
            // one would be caught.
            const Bytes request = Login(device, version, "admin", good ? "" : "nope", 0x0102);
            const std::vector<Bytes> got = Exchange(peer, simulator.Port(), request, marker);
            ASSERT_EQ(got.size(), 1u);
            const Bytes& answer = got[0];
            // An answer is a bare header, followed in version 3 by the time block. It has no body,
            // so the outcome is told by the status: 0 for accepted and 1 for refused.
            ASSERT_EQ(answer.size(), version == 3 ? 30u : 22u);
            const PacketHeader header = ReadHeader(answer.data());
            EXPECT_EQ(answer[0], 0xFD);
            EXPECT_EQ(answer[1], 0xFD);
            EXPECT_EQ(header.sequence, 0x0102);
            EXPECT_EQ(header.opcode, kOpcodeLogin);
            EXPECT_EQ(header.targetMac, device.mac);
            EXPECT_EQ(header.targetIp, device.ip);
            EXPECT_EQ(header.status, good ? 0 : 1);
            EXPECT_EQ(header.protocolVersion, version);
            const AnswerDecision decision = ClassifyAnswer(answer.data(), answer.size());
            EXPECT_EQ(decision.result, good ? +1 : -1);
            EXPECT_EQ(decision.loginAccepted, good ? 1 : 0);
            if (version == 3) {
                // The device's own time, 1699999970, and not the kT that the request carried.
                EXPECT_EQ(GetLe32(answer.data() + 22), static_cast<std::uint32_t>(kNow - 30));
                EXPECT_EQ(GetLe16(answer.data() + 26), 0xFFFF);
            }
        }
    }
}

TEST(SimulatorNet, AcceptedSetNetworkShowsInTheNextSearch) {
    for (int version : {1, 3}) {
        SCOPED_TRACE("v" + std::to_string(version));
        SimDevice device = Device(3, version);
        device.password = "1234";
        device.linkFlags = 1;
        const SimDevice marker = Device(99, 3);
        Simulator simulator({device, marker}, LoopbackOptions());
        ASSERT_TRUE(simulator.Start());
        Peer peer;

        // Wrong credentials change nothing.
        std::vector<Bytes> got = Exchange(peer, simulator.Port(), SetNetwork(device, version, "admin", ""), marker);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(ClassifyAnswer(got[0].data(), got[0].size()).result, -1);
        EXPECT_EQ(simulator.Devices()[0].ip, device.ip);

        got = Exchange(peer, simulator.Port(), SetNetwork(device, version, "admin", "1234", 1), marker);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(GetLe16(got[0].data() + 4), kOpcodeSetNetwork);
        EXPECT_EQ(ClassifyAnswer(got[0].data(), got[0].size()).result, +1);

        // Address, netmask, gateway and DHCP are the four values expected to change. Everything
        // else is compared with the original, including after the new search below.
        SimDevice expected = device;
        expected.ip = {10, 1, 2, 3};
        expected.netmask = {255, 255, 0, 0};
        expected.gateway = {10, 1, 0, 254};
        expected.dhcp = 1;
        const SimDevice now = simulator.Devices()[0];
        EXPECT_EQ(now.ip, expected.ip);
        EXPECT_EQ(now.netmask, expected.netmask);
        EXPECT_EQ(now.gateway, expected.gateway);
        EXPECT_EQ(now.dhcp, 1);
        // The request carries 0 here and the device had 1, so the link flags of a request are not
        // applied.
        EXPECT_EQ(now.linkFlags, 1);
        EXPECT_EQ(now.name, device.name);

        // Exactly one reply must come. The marker ignores a version-1 probe, but would answer a
        // general one of version 3, so that probe is addressed to the device.
        peer.Send(simulator.Port(), version == 1 ? ProbeV1() : ProbeFor(device.mac));
        const std::vector<Bytes> replies = peer.WaitFor(1);
        ASSERT_EQ(replies.size(), 1u);
        ExpectDescribes(replies[0], expected, version);
    }
}

TEST(SimulatorNet, IgnoresRequestsNoDeviceShouldTake) {
    const SimDevice v1only = Device(4, 1);
    const SimDevice marker = Device(99, 3);
    Simulator simulator({v1only, marker}, LoopbackOptions());
    ASSERT_TRUE(simulator.Start());
    Peer peer;

    SimDevice stranger = Device(42, 1);
    // First an unknown MAC, then a known MAC in a version the device does not speak. The third
    // request is the control: it shows that the device does answer when both fit.
    EXPECT_TRUE(Exchange(peer, simulator.Port(), Login(stranger, 1, "admin", ""), marker).empty());
    EXPECT_TRUE(Exchange(peer, simulator.Port(), Login(v1only, 3, "admin", ""), marker).empty());
    EXPECT_EQ(Exchange(peer, simulator.Port(), Login(v1only, 1, "admin", ""), marker).size(), 1u);
    simulator.Stop();  // a counter moves only after its send returned
    // A request counts once it is recognised as one, even if no device takes it.
    EXPECT_EQ(simulator.Counters().requests, 3u);
    EXPECT_EQ(simulator.Counters().answers, 1u);
}

TEST(SimulatorNet, ArbitraryDatagramsAreIgnoredAndServiceGoesOn) {
    const SimDevice device = Device(5, 3);
    Simulator simulator({device}, LoopbackOptions());
    ASSERT_TRUE(simulator.Start());
    Peer peer;
    std::mt19937 random(99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uint64_t sent = 0;
    // Steps of 7 up to 1498 give 215 datagrams, the first of them empty. They are sent without
    // waiting for anything, and the count at the end requires that the simulator received them
    // all.
    for (std::size_t length = 0; length <= 1500; length += 7) {
        Bytes junk(length);
        for (auto& b : junk) b = static_cast<std::uint8_t>(byte(random));
        peer.Send(simulator.Port(), junk);
        ++sent;
    }
    const auto before = [&] {
        // The fleet has a single device, so its reply to a general probe can serve as the marker.
        peer.Send(simulator.Port(), ProbeV3());
        return peer.Until([&](const Bytes& d) { return MacOf(d) == device.mac; });
    }();
    ASSERT_TRUE(before.has_value());
    EXPECT_TRUE(before->empty());
    simulator.Stop();
    EXPECT_EQ(simulator.Counters().ignored, sent);
    EXPECT_EQ(simulator.Counters().probes, 1u);
}

TEST(SimulatorNet, LogNamesTheRequestButNoSecret) {
    SimDevice device = Device(6, 3);
    device.password = "hunter2-secret";
    const SimDevice marker = Device(99, 3);
    LogLines log;
    Simulator simulator({device, marker}, LoopbackOptions(&log));
    ASSERT_TRUE(simulator.Start());
    Peer peer;
    const Bytes good = Login(device, 3, "admin", device.password);
    const Bytes bad = Login(device, 3, "admin", "hunter3-secret");
    const Bytes change = SetNetwork(device, 3, "admin", device.password);
    ASSERT_EQ(Exchange(peer, simulator.Port(), good, marker).size(), 1u);
    ASSERT_EQ(Exchange(peer, simulator.Port(), bad, marker).size(), 1u);
    ASSERT_EQ(Exchange(peer, simulator.Port(), change, marker).size(), 1u);
    simulator.Stop();

    std::uint8_t token[kTokenSize];
    const auto* pw = reinterpret_cast<const std::uint8_t*>(device.password.data());
    // Computed from the same password and time as in the accepted requests, so this is the token
    // they carried and not merely a similar one.
    ASSERT_TRUE(MakeToken(pw, device.password.size(), kT, 0xFFFF, token));
    const std::string tokenText(reinterpret_cast<const char*>(token), kTokenSize);
    const std::string base64 = Base64Encode(pw, device.password.size());

    const std::string mac = FormatMac(device.mac.data());
    const std::vector<std::string> lines = log.All();
    // Both fragments must be on the same line, so that the outcome belongs to the request named
    // beside it.
    auto has = [&](const std::string& a, const std::string& b) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(mac + " login v3 from 127.0.0.1:", "-> accepted"));
    EXPECT_TRUE(has(mac + " login v3", "-> refused: token does not match"));
    EXPECT_TRUE(has(mac + " set-network v3", "-> accepted, now 10.1.2.3 mask 255.255.0.0 gw 10.1.0.254 static"));
    for (const std::string& line : lines) {
        // The common beginning of the right and the mistyped password, so neither may be logged.
        // Of the token the first 16 characters are searched for, which also finds a shortened
        // copy; the Base64 form is how version 1 sends a password.
        EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
        EXPECT_EQ(line.find(tokenText.substr(0, 16)), std::string::npos) << line;
        EXPECT_EQ(line.find(base64), std::string::npos) << line;
    }
}

TEST(SimulatorNet, StartFailsOnBadAddressesAndStopIsRepeatable) {
    SimOptions badBind = LoopbackOptions();
    badBind.bindAddress = "127.0.0.300";
    // 300 does not fit into one part of an IPv4 address. As with the broadcast target below, text
    // that is no address has to make Start fail rather than fall back to a default.
    EXPECT_FALSE(Simulator(GenerateFleet(1), badBind).Start());

    SimOptions badTarget = LoopbackOptions();
    badTarget.broadcastTarget = "everyone";
    EXPECT_FALSE(Simulator(GenerateFleet(1), badTarget).Start());

    Simulator simulator(GenerateFleet(2), LoopbackOptions());
    ASSERT_TRUE(simulator.Start());
    // The refused second start must leave the running simulator in a state that can still be
    // stopped and started again.
    EXPECT_FALSE(simulator.Start()) << "already running";
    simulator.Stop();
    simulator.Stop();
    ASSERT_TRUE(simulator.Start()) << "a stopped simulator starts again";
    Peer peer;
    peer.Send(simulator.Port(), ProbeV1());
    // One of the two generated devices speaks version 1, so one reply is expected. The port is
    // asked for after the restart, as it need not be the earlier one.
    EXPECT_EQ(peer.WaitFor(1).size(), 1u);
}

}  // namespace
}  // namespace vexor::sim
