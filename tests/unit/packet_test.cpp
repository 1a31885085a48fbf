/*
 * Checks the discovery probes byte for byte, and how the bytes of a device's reply become text,
 * modes and a clock difference. Most reply tests set a few fields, let test::MakeReply lay them
 * out for one protocol version, and pass the bytes through Record, which queues them and fills a
 * DeviceRecord. The accessors then read record.info, where a field has the same offset whichever
 * version the reply came in.
 */
#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "discovery/device_view.h"
#include "discovery/packet.h"
#include "platform/ipv4.h"
#include "support/reply_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PacketProbe, VersionOneIsTheBareHeader) {
    const auto probe = BuildDiscoveryProbeV1();
    // Byte 18 is the version, and the length word at byte 20 is zero because nothing follows the
    // 22 header bytes.
    const Bytes expected{0xFD, 0xFD, 0x00, 0x00, 0xA1, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(probe.begin(), probe.end()), expected);
}

TEST(PacketProbe, VersionThreeCarriesTimeAndFixedLengthWord) {
    const auto probe = BuildDiscoveryProbeV3(0x3B9ACA00);
    // The time sits at byte 22, low byte first: 0x3B9ACA00 becomes 00 CA 9A 3B. The word at byte
    // 20 stays 15 50 and does not count the 8 bytes after the header.
    const Bytes expected{0xFD, 0xFD, 0x00, 0x00, 0xA1, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x03, 0x00, 0x15, 0x50, 0x00, 0xCA, 0x9A, 0x3B, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(Bytes(probe.begin(), probe.end()), expected);
}

TEST(PacketReply, OnlyExactLengthsAreReplies) {
    // Only 334 and 342 name a version; they differ by 8 bytes, as the two probes do. A neighbour
    // one byte off, such as 335, gives 0.
    const struct {
        std::size_t length;
        int version;
    } cases[] = {{0, 0}, {22, 0}, {333, 0}, {334, 1}, {335, 0}, {341, 0}, {342, 3}, {343, 0}, {1024, 0}};
    for (const auto& c : cases) EXPECT_EQ(ReplyVersionForLength(c.length), c.version) << c.length;
}

// A record as a search stores it, read without a network.
DeviceRecord Record(int version, const test::ReplyFields& fields, std::uint32_t now = 0) {
    const Bytes reply = test::MakeReply(version, fields);
    DeviceRecord record;
    // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value; after a
    // failure the test goes on with whatever the record holds.
    EXPECT_TRUE(FillRecord(record, MakeQueuedReply(version, reply.data(), reply.size()), 0, now));
    return record;
}

std::string AddressText(const DeviceRecord& record, std::size_t offset) {
    return Ipv4::FromBytes(record.info.data() + offset).ToString();
}

TEST(PacketReply, RecordsOfBothVersionsReadTheSameFields) {
    for (int version : {1, 3}) {
        test::ReplyFields f;
        f.webPort = 8080;  // bytes 90 1F
        const DeviceRecord r = Record(version, f);
        EXPECT_EQ(ModelNameText(r.info, "UTF-8"), "VXR-404K");
        EXPECT_EQ(DeviceNameText(r.info, "UTF-8"), "Recorder");
        EXPECT_EQ(AddressText(r, info::kIpAddress), "192.168.0.10");
        EXPECT_EQ(AddressText(r, info::kNetmask), "255.255.255.0");
        EXPECT_EQ(AddressText(r, info::kGateway), "192.168.0.1");
        EXPECT_EQ(FormatMac(r.info.data() + info::kMacAddress), "02:4e:7a:ab:cd:ef");
        EXPECT_EQ(WebPortText(r.info), "8080");
        EXPECT_EQ(r.protocolVersion, version);
    }
}

TEST(PacketReply, NamesThatFillTheirSpaceEndWhereTheNextFieldBegins) {
    test::ReplyFields f;
    // Both names fill their fields, so no zero byte ends them and the reader has to stop at the
    // field's size.
    f.model = std::string(70, 'M');
    f.name = std::string(64, 'N');
    const DeviceRecord r = Record(1, f);
    EXPECT_EQ(ModelNameText(r.info, "UTF-8"), std::string(70, 'M'));
    EXPECT_EQ(DeviceNameText(r.info, "UTF-8"), std::string(64, 'N'));
}

TEST(PacketReply, InvalidNameBytesAreShownAsReplacementCharacters) {
    test::ReplyFields f;
    f.name = "Cam\xff\xfe";
    // FF and FE never occur in valid UTF-8, and each becomes its own U+FFFD, so two bad bytes give
    // two marks.
    EXPECT_EQ(DeviceNameText(Record(1, f).info, "UTF-8"), "Cam\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PacketReply, NameOfOnlyInvalidBytesIsAllReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    // 64 bad bytes come out as 64 marks of three bytes, 192 in all, so the text may be longer than
    // the field it came from.
    const struct {
        std::string name;
        int replacements;
    } cases[] = {{"\xff", 1}, {"\xfe\xff\xfe", 3}, {std::string(64, '\xff'), 64}};
    for (const auto& c : cases) {
        test::ReplyFields f;
        f.name = c.name;
        std::string expected;
        for (int i = 0; i < c.replacements; ++i) expected += replacement;
        EXPECT_EQ(DeviceNameText(Record(3, f).info, "UTF-8"), expected) << c.replacements;
    }
}

// A device may send any byte; each must land on one of the four modes the list shows.
TEST(PacketReply, EveryModeByteGivesOneOfTheFourModes) {
    for (int linkFlags : {0, 1}) {
        for (int dhcp = 0; dhcp <= 255; ++dhcp) {
            test::ReplyFields f;
            f.linkFlags = static_cast<std::uint8_t>(linkFlags);
            f.dhcp = static_cast<std::uint8_t>(dhcp);
            // Link flags come first: with 1 the DHCP byte no longer matters. Otherwise only 0 and
            // 1 have a meaning, and 2 to 255 give None.
            const AddressMode expected = linkFlags == 1 ? AddressMode::Pppoe
                                         : dhcp == 0    ? AddressMode::Static
                                         : dhcp == 1    ? AddressMode::Dhcp
                                                        : AddressMode::None;
            EXPECT_EQ(AddressModeOf(Record(1, f).info), expected) << linkFlags << "/" << dhcp;
        }
    }
}

// The mode is read once into its enum; the words appear only where something is printed, and
// they are the ones the lists have always shown.
TEST(PacketReply, ModeFollowsLinkFlagsThenDhcpByteAndPrintsInTheListsWords) {
    // Only the lowest bit of linkFlags selects PPPoE: 0x03 has it, while 0x02 does not and leaves
    // the choice to the DHCP byte.
    const struct {
        std::uint8_t linkFlags, dhcp;
        AddressMode mode;
        const char* words;
    } cases[] = {{0x00, 1, AddressMode::Dhcp, "DHCP"},        {0x00, 0, AddressMode::Static, "Static IP"},
                 {0x01, 1, AddressMode::Pppoe, "PPPoE"},      {0x03, 0, AddressMode::Pppoe, "PPPoE"},
                 {0x02, 0, AddressMode::Static, "Static IP"}, {0x00, 2, AddressMode::None, "none"},
                 {0x00, 7, AddressMode::None, "none"},        {0x02, 255, AddressMode::None, "none"}};
    for (const auto& c : cases) {
        test::ReplyFields f;
        f.linkFlags = c.linkFlags;
        f.dhcp = c.dhcp;
        const DeviceRecord record = Record(1, f);
        EXPECT_EQ(AddressModeOf(record.info), c.mode) << int(c.linkFlags) << "/" << int(c.dhcp);
        const DeviceView view = ViewOfRecord(record, "127.0.0.1", "UTF-8");
        EXPECT_EQ(view.mode, c.mode);
        EXPECT_EQ(ModeWords(view.mode), c.words) << int(c.linkFlags) << "/" << int(c.dhcp);
    }
}

TEST(PacketReply, PortBytes) {
    const struct {
        std::uint16_t port;
        const char* text;
    } cases[] = {{80, "80"}, {0, "0"}, {8080, "8080"}, {65535, "65535"}};
    for (const auto& c : cases) {
        test::ReplyFields f;
        f.webPort = c.port;
        EXPECT_EQ(WebPortText(Record(1, f).info), c.text);
    }
}

TEST(PacketReply, ClockDeltaIsSignedAndWraps) {
    // The delta is now minus device in 32 bits, read as signed: 5 - 0xFFFFFFFB wraps to 10, and
    // 0x80000000 - 0 is the most negative value, INT32_MIN.
    const struct {
        std::uint32_t now, device;
        std::int32_t delta;
    } cases[] = {{1000, 990, 10}, {990, 1000, -10}, {5, 0xFFFFFFFB, 10}, {0x80000000u, 0, INT32_MIN}};
    for (const auto& c : cases) {
        test::ReplyFields f;
        f.deviceTime = c.device;
        EXPECT_EQ(Record(3, f, c.now).clockDelta, c.delta) << c.now << " " << c.device;
    }
}

TEST(PacketFormat, AddressTexts) {
    const std::uint8_t ip[] = {0xC0, 0xA8, 0x00, 0x0A};
    const std::uint8_t mask[] = {0xFF, 0xFF, 0xFF, 0x00};
    const std::uint8_t mac[] = {0x02, 0x4E, 0x7A, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(Ipv4::FromBytes(ip).ToString(), "192.168.0.10");
    EXPECT_EQ(Ipv4::FromBytes(mask).ToString(), "255.255.255.0");
    EXPECT_EQ(FormatMac(mac), "02:4e:7a:ab:cd:ef");
}

}  // namespace
}  // namespace vexor
