/*
 * Pins the bytes of login and set-network requests, in the clear version-1 layout and the
 * enciphered version-3 one. Fixed inputs go through the builders, and the result is compared with
 * written-out hex, with cipher text made by openssl, or with the clear body that Decipher
 * recovers. Both requests open with a 22-byte header and carry a 128-byte login body; version 3
 * puts an 8-byte time block between them, and set network adds 89 bytes at the end. Other tests
 * cover length limits, the wrapping request time, error texts and settings taken from a device's
 * own description.
 */
#include "config/requests.h"

#include "config/crypto.h"
#include "support/reply_factory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vexor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// An empty needle is found in any non-empty haystack, so a check that something is absent needs
// real bytes to look for.
bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// There is no bounds check: offset + count must not pass the end of bytes.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// The MAC goes into the key and the counter, the device address only into the header. With another
// MAC or kT the openssl vectors below no longer match.
const MacBytes kMac{0x02, 0x4E, 0x7A, 0xAB, 0xCD, 0xEF};
const Ipv4Bytes kDeviceIp{192, 168, 0, 10};
// T for a clock reading of 1000000000 and a clock delta of -5.
constexpr std::uint32_t kT = 999999995;

// printf 'pw:3B9AC9FBFFFF' | openssl dgst -sha256   (upper-cased)
constexpr std::string_view kToken = "55E8B2E6BE8744C9869D02B1DF914945F19B94EEFFAD3E0B9A24325FD8A67DE6";

// Clear login body: "YWRtaW4=" (admin), zeros up to 64, then kToken; enciphered with
//   openssl enc -aes-256-ctr -nopad -iv 0000024E7AABCDEFFBC99A3BFFFF0000
//     -K 70773a3032344537414142434445460000000000000000000000000000000000
// (the key is "pw:024E7AABCDEF" zero-filled to 32 bytes).
constexpr std::string_view kLoginCipherV3 =
    "43f0eac6841f2998b0833fbb79cd3dbc843b27fd7f806f87a056ddfa3699b7ee5709f39c624cbd4d7b77ac258020ecbb"
    "f5bbe6bb1dabe33e537dfbe4a55e7e94b14d1e6a472043bdee7672358cddea4a518b33a3b07762dcfcd83ceb277f0e57"
    "e47e62676e174b04fc8b932b4a65dda4de9f3934d497ed3b78e38a9e2a61b59e";

// The clear login body above followed by the network block of NetworkFixture() (with
// DHCP on): "Recorder" in 64 bytes, then
//   0a000014 901f 00 01 ffff0000 0a000001 01020304 05060708 01
// enciphered with the same openssl command.
constexpr std::string_view kSetNetworkCipherV3 =
    "43f0eac6841f2998b0833fbb79cd3dbc843b27fd7f806f87a056ddfa3699b7ee5709f39c624cbd4d7b77ac258020ecbb"
    "f5bbe6bb1dabe33e537dfbe4a55e7e94b14d1e6a472043bdee7672358cddea4a518b33a3b07762dcfcd83ceb277f0e57"
    "e47e62676e174b04fc8b932b4a65dda4de9f3934d497ed3b78e38a9e2a61b59ee74c2176e4686e81a90b80fa3a9cc6b1"
    "b198c0c0da5ed002d32c3c846fec0b61f0a28d8b3322a195b07ef9299538bb818d6ac851a0371157b2ab6e43a053edc8"
    "ec29dac48fd61da71344c981dfe35d02d0035c70967c91d2bb";

// The addresses all differ, so two swapped fields cannot go unnoticed. deviceIp goes into the
// header, newIp into the body.
NetworkSettings NetworkFixture() {
    NetworkSettings s;
    s.newIp = {10, 0, 0, 20};
    s.newNetmask = {255, 255, 0, 0};
    s.deviceIp = kDeviceIp;
    s.mac = kMac;
    s.nameWire = "Recorder";
    s.webPort = 8080;
    s.dhcp = 1;
    s.gateway = {10, 0, 0, 1};
    s.extraAddress1 = {1, 2, 3, 4};
    s.extraAddress2 = {5, 6, 7, 8};
    return s;
}

// Works on version-3 requests only. Counter mode XORs the text with a key stream, so enciphering a
// second time with the same key and counter gives the clear text back. The key comes from the
// password and kMac, the counter from kMac and the time block read out of the request itself.
Bytes Decipher(const Bytes& request, std::string_view passwordWire) {
    BodyKeyMaterial material{};
    EXPECT_TRUE(MakeBodyKeyMaterial(passwordWire, kMac.data(), material));
    const CounterBlock counter = MakeCounterBlock(kMac.data(), request.data() + kHeaderSize);
    Bytes body(request.begin() + kBodyOffsetV3, request.end());
    Bytes clear(body.size());
    const int size = static_cast<int>(body.size());
    EXPECT_EQ(AesCtrEncrypt(material.data(), body.data(), size, clear.data(), size, counter), size);
    return clear;
}

TEST(Requests, V1LoginIsHeaderAndBase64FieldsByteForByte) {
    Bytes request;
    ASSERT_EQ(BuildLoginRequest(request, 0x1234, "pw", kDeviceIp, kMac, "admin", 1, kT), RequestError::None);

    // After fdfd comes 0x1234, low byte first as 34 12, then a3 00 for login, the MAC and the
    // device address; after 77 77 follow the version 01 00 and the body length 80 00, which is
    // 128.
    Bytes expected = FromHex("fdfd3412a300024e7aabcdefc0a8000a777701008000");
    expected.resize(kLoginRequestSizeV1, 0);
    const Bytes user = Text("YWRtaW4=");
    const Bytes password = Text("cHc=");
    // Two 64-byte fields: the user starts right after the header at 22, the password at 22 + 64 =
    // 86. Whatever the text does not fill stays zero.
    std::copy(user.begin(), user.end(), expected.begin() + 22);
    std::copy(password.begin(), password.end(), expected.begin() + 86);
    EXPECT_EQ(request, expected);
}

TEST(Requests, V1LoginWithEmptyCredentialsHasAnAllZeroBody) {
    Bytes request;
    ASSERT_EQ(BuildLoginRequest(request, 0, "", kDeviceIp, kMac, "", 1, kT), RequestError::None);
    ASSERT_EQ(request.size(), 150u);
    EXPECT_EQ(Slice(request, 22, 128), Bytes(128, 0));
}

TEST(Requests, V3LoginMatchesOpensslVector) {
    Bytes request;
    ASSERT_EQ(BuildLoginRequest(request, 0, "pw", kDeviceIp, kMac, "admin", 3, kT), RequestError::None);
    ASSERT_EQ(request.size(), 158u);
    // Bytes 22 to 29 are the time block: 999999995 is 0x3B9AC9FB, written fb c9 9a 3b, followed by
    // ff ff 00 00. The size is 22 + 8 + 128 = 158.
    EXPECT_EQ(Slice(request, 0, 30), FromHex("fdfd0000a300024e7aabcdefc0a8000a777703008000fbc99a3bffff0000"));
    EXPECT_EQ(Slice(request, 30, 128), FromHex(kLoginCipherV3));

    const Bytes clear = Decipher(request, "pw");
    EXPECT_EQ(Slice(clear, 0, 8), Text("YWRtaW4="));
    EXPECT_EQ(Slice(clear, 8, 56), Bytes(56, 0));
    EXPECT_EQ(Slice(clear, 64, 64), Text(kToken));
}

TEST(Requests, V3SetNetworkMatchesOpensslVectorAcrossFourteenCounterValues) {
    Bytes request;
    ASSERT_EQ(BuildSetNetworkRequest(request, 1, NetworkFixture(), "admin", "pw", 3, kT), RequestError::None);
    ASSERT_EQ(request.size(), 247u);
    // Here a2 00 stands where login has a3 00. The length d9 00 is 217, the body alone; the 8-byte
    // time block is not counted, so the request is 22 + 8 + 217 = 247 bytes.
    EXPECT_EQ(Slice(request, 0, 30), FromHex("fdfd0100a200024e7aabcdefc0a8000a77770300d900fbc99a3bffff0000"));
    // 217 bytes: 13 full blocks and 9 bytes of the 14th; the vector covers all of them.
    EXPECT_EQ(Slice(request, 30, 217), FromHex(kSetNetworkCipherV3));
}

TEST(Requests, V3BodyDeciphersToTheClearLayoutWithTheTokenInPlaceOfThePassword) {
    for (const bool login : {true, false}) {
        SCOPED_TRACE(login ? "login" : "set network");
        Bytes v1;
        Bytes v3;
        if (login) {
            ASSERT_EQ(BuildLoginRequest(v1, 7, "pw", kDeviceIp, kMac, "admin", 1, kT), RequestError::None);
            ASSERT_EQ(BuildLoginRequest(v3, 7, "pw", kDeviceIp, kMac, "admin", 3, kT), RequestError::None);
        } else {
            ASSERT_EQ(BuildSetNetworkRequest(v1, 7, NetworkFixture(), "admin", "pw", 1, kT), RequestError::None);
            ASSERT_EQ(BuildSetNetworkRequest(v3, 7, NetworkFixture(), "admin", "pw", 3, kT), RequestError::None);
        }
        ASSERT_EQ(v3.size(), v1.size() + kTimeBlockSize);
        // The version-1 body serves as the model for version 3. The token covers the whole 64-byte
        // field, so no byte of the Base64 password is left in the expected text.
        Bytes expected(v1.begin() + kBodyOffsetV1, v1.end());
        const Bytes token = Text(kToken);
        std::copy(token.begin(), token.end(), expected.begin() + kCredentialOffset);
        EXPECT_EQ(Decipher(v3, "pw"), expected);
        // Header identical apart from the version word.
        EXPECT_EQ(Slice(v1, 0, 18), Slice(v3, 0, 18));
    }
}

TEST(Requests, V3CarriesNeitherThePasswordNorItsBase64) {
    const std::string password = "Correct-Horse-9";
    const Bytes clear = Text(password);
    const Bytes base64 = Text(Base64Encode(clear.data(), clear.size()));
    Bytes v1;
    ASSERT_EQ(BuildLoginRequest(v1, 0, password, kDeviceIp, kMac, "admin", 1, kT), RequestError::None);
    EXPECT_TRUE(Contains(v1, base64));  // the search below can find what is there

    // Versions 0, 2 and 4 have no layout of their own. If they fell back to version 1, the
    // password would go out as plain Base64, which anyone can decode.
    for (const int version : {0, 2, 3, 4}) {
        SCOPED_TRACE(version);
        Bytes login;
        Bytes setNetwork;
        ASSERT_EQ(BuildLoginRequest(login, 0, password, kDeviceIp, kMac, "admin", version, kT), RequestError::None);
        ASSERT_EQ(BuildSetNetworkRequest(setNetwork, 1, NetworkFixture(), "admin", password, version, kT),
                  RequestError::None);
        for (const Bytes* request : {&login, &setNetwork}) {
            EXPECT_EQ((*request)[18], 3);  // every version but 1 takes the version-3 layout
            EXPECT_FALSE(Contains(*request, clear));
            EXPECT_FALSE(Contains(*request, base64));
        }
    }
}

TEST(Requests, SetNetworkPutsTheNetworkBlockAtItsBodyOffsetsInBothVersions) {
    struct Row {
        std::uint8_t dhcp;
        int version;
    };
    // Both DHCP values run through both versions, because the choice is stored twice in the body,
    // at 199 and at 216, and the two must agree.
    for (const Row row : {Row{0, 1}, Row{1, 1}, Row{0, 3}, Row{1, 3}}) {
        SCOPED_TRACE(testing::Message() << "dhcp " << int{row.dhcp} << " version " << row.version);
        NetworkSettings s = NetworkFixture();
        s.dhcp = row.dhcp;
        s.nameWire = std::string(64, 'N');  // fills its field exactly, no terminator
        Bytes request;
        ASSERT_EQ(BuildSetNetworkRequest(request, 0, s, "admin", "pw", row.version, kT), RequestError::None);
        const Bytes body =
            row.version == 1 ? Bytes(request.begin() + kBodyOffsetV1, request.end()) : Decipher(request, "pw");
        ASSERT_EQ(body.size(), 217u);
        EXPECT_EQ(Slice(request, 20, 2), FromHex("d900"));
        EXPECT_EQ(Slice(body, 128, 64), Bytes(64, 'N'));
        EXPECT_EQ(Slice(body, 192, 4), FromHex("0a000014"));
        // The port goes low byte first, 8080 = 0x1F90 as 90 1f, while the addresses keep the order
        // in which they are written.
        EXPECT_EQ(Slice(body, 196, 2), FromHex("901f"));
        EXPECT_EQ(body[198], 0);  // linkFlags: PPPoE is never requested
        EXPECT_EQ(body[199], row.dhcp);
        EXPECT_EQ(Slice(body, 200, 4), FromHex("ffff0000"));
        EXPECT_EQ(Slice(body, 204, 4), FromHex("0a000001"));
        EXPECT_EQ(Slice(body, 208, 4), FromHex("01020304"));
        EXPECT_EQ(Slice(body, 212, 4), FromHex("05060708"));
        EXPECT_EQ(body[216], row.dhcp);
        if (row.version == 1) {
            EXPECT_EQ(Slice(body, 64, 4), Text("cHc="));
        }
    }
}

TEST(Requests, RequestTimeAddsTheDeltaWithWrapping) {
    struct Row {
        std::uint64_t now;
        std::int32_t delta;
        std::uint32_t expected;
    };
    // Only the low 32 bits count: 3 - 5 wraps to 0xFFFFFFFE, 0xFFFFFFFF + 1 to 0, and 0x100000005
    // is cut to 5, so taking off 5 leaves 0.
    for (const Row row : {Row{1000000000, -5, 999999995}, Row{1000000000, 5, 1000000005}, Row{3, -5, 0xFFFFFFFEu},
                          Row{0xFFFFFFFFu, 1, 0}, Row{0x100000005ull, -5, 0}, Row{0x1234567800000000ull + 10, 0, 10}}) {
        EXPECT_EQ(RequestTime(row.now, row.delta), row.expected) << row.now << " " << row.delta;
    }
    Bytes request;
    ASSERT_EQ(BuildLoginRequest(request, 0, "", kDeviceIp, kMac, "", 3, RequestTime(1000000000, -5)),
              RequestError::None);
    EXPECT_EQ(Slice(request, 22, 8), FromHex("fbc99a3bffff0000"));
}

TEST(Requests, TextLimitsAreCheckedInWireBytes) {
    struct Row {
        std::size_t user;
        std::size_t password;
        int version;
        RequestError expected;
    };
    // A version-1 text field holds 64 Base64 characters, and 48 bytes encode to just that, while
    // 49 need 68. Version 3 sends the password as a token of fixed size, so its limit is 50; the
    // user name is still Base64 and stays at 48.
    const Row rows[] = {
        {48, 48, 1, RequestError::None},
        {49, 0, 1, RequestError::UserNameTooLong},
        {49, 0, 3, RequestError::UserNameTooLong},
        {0, 49, 1, RequestError::PasswordTooLong},
        {0, 50, 3, RequestError::None},
        {0, 50, 2, RequestError::None},
        {0, 51, 3, RequestError::PasswordTooLong},
        {0, 51, 0, RequestError::PasswordTooLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.user << "/" << row.password << " v" << row.version);
        const std::string user(row.user, 'u');
        const std::string password(row.password, 'p');
        EXPECT_EQ(CheckCredentials(user, password, row.version), row.expected);
        // The largest T still leaves a 50-byte password's token input below 64 bytes.
        Bytes login{1, 2, 3};
        // With 50 bytes the token input is 50 + 1 for the colon + 12 hex digits = 63.
        EXPECT_EQ(BuildLoginRequest(login, 0, password, kDeviceIp, kMac, user, row.version, 0xFFFFFFFFu), row.expected);
        Bytes setNetwork{1, 2, 3};
        EXPECT_EQ(BuildSetNetworkRequest(setNetwork, 0, NetworkFixture(), user, password, row.version, 0xFFFFFFFFu),
                  row.expected);
        // Both buffers began with three bytes, so finding them empty shows that a refused build
        // clears its output rather than leaving old or partial bytes.
        if (row.expected != RequestError::None) {
            EXPECT_TRUE(login.empty());
            EXPECT_TRUE(setNetwork.empty());
        }
    }
    // Multi-byte characters count by their bytes: 24 two-byte letters are 48 bytes.
    std::string umlauts;
    for (int i = 0; i < 24; ++i) umlauts += "\xC3\xA4";
    EXPECT_EQ(CheckCredentials(umlauts, "", 1), RequestError::None);
    EXPECT_EQ(CheckCredentials(umlauts + "a", "", 1), RequestError::UserNameTooLong);

    // The name goes out as it is, not as Base64, so all 64 bytes of its field may be used.
    EXPECT_EQ(CheckDeviceName(std::string(64, 'n')), RequestError::None);
    EXPECT_EQ(CheckDeviceName(std::string(65, 'n')), RequestError::DeviceNameTooLong);
    NetworkSettings s = NetworkFixture();
    s.nameWire = std::string(65, 'n');
    Bytes request{1};
    EXPECT_EQ(BuildSetNetworkRequest(request, 0, s, "admin", "pw", 1, kT), RequestError::DeviceNameTooLong);
    EXPECT_TRUE(request.empty());
}

TEST(Requests, ErrorTextsAreDistinctSentencesThatStateTheLimit) {
    // The list is kept by hand: a new RequestError value is tested only once it is added here.
    const RequestError all[] = {RequestError::None,
                                RequestError::ClientClosed,
                                RequestError::UserNameTooLong,
                                RequestError::PasswordTooLong,
                                RequestError::DeviceNameTooLong,
                                RequestError::NotConvertible,
                                RequestError::SendFailed};
    std::vector<std::string> texts;
    for (const RequestError error : all) {
        const std::string text = RequestErrorText(error);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '.');
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
    EXPECT_NE(std::string(RequestErrorText(RequestError::UserNameTooLong)).find("48"), std::string::npos);
    EXPECT_NE(std::string(RequestErrorText(RequestError::PasswordTooLong)).find("50"), std::string::npos);
    EXPECT_NE(std::string(RequestErrorText(RequestError::DeviceNameTooLong)).find("64"), std::string::npos);
}

// A change sends the settings as one value: the device's own, as its description reported them,
// with the changed fields set. Every field left alone goes back byte for byte, the whole name
// field included; PPPoE is never asked for.
TEST(Requests, ReportedSettingsSendBackTheDescriptionsNetworkBlock) {
    const struct {
        const char* what;
        std::string name;
        std::uint16_t webPort;
        std::uint8_t linkFlags, dhcp;
    } cases[] = {{"static", "Recorder", 80, 0, 0},
                 {"dhcp, Latin-1 name of the whole field", std::string(64, '\xE9'), 8080, 0, 1},
                 {"pppoe", "Hall", 65535, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ReplyFields fields;
        fields.name = c.name;
        fields.webPort = c.webPort;
        fields.linkFlags = c.linkFlags;
        fields.dhcp = c.dhcp;
        const Bytes reply = test::MakeReply(1, fields);
        DeviceRecord record;
        ASSERT_TRUE(FillRecord(record, MakeQueuedReply(1, reply.data(), reply.size()), 0, 0));

        const NetworkSettings settings = ReportedSettings(record.info);
        EXPECT_EQ(settings.deviceIp, fields.ip);
        // Until a caller changes it, the new address is the one the device already has.
        EXPECT_EQ(settings.newIp, fields.ip);
        EXPECT_EQ(settings.newNetmask, fields.netmask);
        EXPECT_EQ(settings.gateway, fields.gateway);
        EXPECT_EQ(settings.mac, fields.mac);
        EXPECT_EQ(settings.webPort, c.webPort);
        EXPECT_EQ(settings.dhcp, c.dhcp);
        // The name is taken with its full 64 bytes, so what lies behind a short name such as
        // "Hall" goes back unchanged.
        ASSERT_EQ(settings.nameWire.size(), info::kDeviceNameSize);

        Bytes request;
        ASSERT_EQ(BuildSetNetworkRequest(request, 0, settings, "admin", "pw", 1, kT), RequestError::None);
        Bytes expected =
            Slice(Bytes(record.info.begin(), record.info.end()), info::kNetworkBlock, info::kNetworkBlockSize);
        // The offsets count from the start of the body, so the block's own start is taken off. In
        // the PPPoE case the device reported 1 here, and 0 is sent.
        expected[kLinkFlagsOffset - kNetworkBlockOffset] = 0;
        expected[kDhcpChoiceOffset - kNetworkBlockOffset] = c.dhcp;
        EXPECT_EQ(Slice(request, kBodyOffsetV1 + kNetworkBlockOffset, info::kNetworkBlockSize), expected);
    }
}

}  // namespace
}  // namespace vexor
