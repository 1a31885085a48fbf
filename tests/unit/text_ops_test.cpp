/*
 * Runs the address parsers, the text splitter and the address and netmask checks over tables of
 * cases. Each row holds an input with the outcome expected of it, and one loop per table calls the
 * functions and names the row in a trace, so a failure shows its input. The parser loop fills its
 * destination with a marker before each call, which makes unwritten bytes part of the expected
 * result. The rows share no state, so they can be added or reordered freely.
 */
#include "platform/ipv4.h"
#include "workflow/apply_checks.h"
#include "workflow/text_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexor {
namespace {

// Filled into every destination first, so that bytes a parser must leave alone show.
constexpr std::uint8_t kUntouched = 0xEE;
// Short form for the rows below. No row expects 0xEE as a parsed value, so U in a row means the
// parser left that byte alone.
constexpr std::uint8_t U = kUntouched;

// Picks the function a row is run through, and with it how many bytes are compared.
enum class Parser { DottedQuad, Mac, AddressText };

struct ParseCase {
    Parser parser;
    std::string text;
    int result;                         // ParseAddressText has none; its rows carry 1
    // Address rows that list four values leave the last two zero; the loop does not compare those,
    // as it expects the marker there.
    std::array<std::uint8_t, 6> bytes;  // the first 4 for the address parsers
    int count = 4;                      // ParseAddressText only
};

// A dotted quad needs four parts, with one trailing dot allowed, and a refused text writes
// nothing. An empty or non-numeric part reads 0, and a number ends at its first foreign character,
// so "7x9" gives 7. Only the low byte is kept: 300 is 0x12C and gives 0x2C, -1 gives 0xFF. In MAC
// texts upper-case digits do not count, so "1A" gives 1, and a long run of digits keeps its last
// two, here 0x89. The address text parser reports no failure and fills the last byte even for an
// empty text.
const ParseCase kParseCases[] = {
    {Parser::DottedQuad, "192.168.0.10", 1, {0xC0, 0xA8, 0x00, 0x0A}},
    {Parser::DottedQuad, "1.2.3", 0, {U, U, U, U}},
    {Parser::DottedQuad, "1.2.3.4.", 1, {1, 2, 3, 4}},
    {Parser::DottedQuad, "1..2.3", 1, {1, 0, 2, 3}},
    {Parser::DottedQuad, ".1.2.3", 1, {0, 1, 2, 3}},
    {Parser::DottedQuad, "300.1.1.1", 1, {0x2C, 1, 1, 1}},
    {Parser::DottedQuad, "1.2.3.4.5", 0, {U, U, U, U}},
    {Parser::DottedQuad, "1.2.3.4..", 0, {U, U, U, U}},
    {Parser::DottedQuad, "", 0, {U, U, U, U}},
    {Parser::DottedQuad, " \t1.+2.-1.7x9", 1, {1, 2, 0xFF, 7}},
    {Parser::DottedQuad, "a.b. .-", 1, {0, 0, 0, 0}},
    // Out-of-range numbers saturate at the 32-bit long limits (0x7FFFFFFF, -0x80000000).
    {Parser::DottedQuad, "99999999999999999999.1.1.1", 1, {0xFF, 1, 1, 1}},
    {Parser::DottedQuad, "2147483648.2147483647.-2147483649.4294967296", 1, {0xFF, 0xFF, 0x00, 0xFF}},

    {Parser::Mac, "00:1a:2b:3c:4d:5e", 1, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
    {Parser::Mac, "00:1A:2B:3C:4D:5E", 1, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05}},
    {Parser::Mac, "00:1a:2b:3c:4d", 0, {U, U, U, U, U, U}},
    {Parser::Mac, "00:1a:2b:3c:4d:5e:6f", 0, {U, U, U, U, U, U}},
    {Parser::Mac, "00:1a:2b:3c:4d:5e:", 1, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
    {Parser::Mac, "", 0, {U, U, U, U, U, U}},
    {Parser::Mac, "0x1:fff:-a: z::9\xC3\xA9", 1, {0x01, 0xFF, 0x0A, 0x00, 0x00, 0x09}},
    {Parser::Mac, "123456789abcdef0123456789:0:0:0:0:ab", 1, {0x89, 0, 0, 0, 0, 0xAB}},

    {Parser::AddressText, "10.0.0.1", 1, {0x0A, 0x00, 0x00, 0x01}},
    {Parser::AddressText, "192.168.0.10", 1, {0xC0, 0xA8, 0x00, 0x0A}},
    {Parser::AddressText, "300.2.3.-1", 1, {0x2C, 2, 3, 0xFF}},
    {Parser::AddressText, "1.2.3.4.5", 1, {1, 2, 3, 5}},
    {Parser::AddressText, "1.2.3.4.5.6", 1, {1, 2, 3, 5}},
    {Parser::AddressText, "1.2.3.4.", 1, {1, 2, 3, 0}},
    {Parser::AddressText, "1.2.3", 1, {1, 2, U, 3}},
    {Parser::AddressText, ".1.2.3", 1, {U, U, U, 0}},
    {Parser::AddressText, "", 1, {U, U, U, 0}},
    {Parser::AddressText, "1.2.3.4", 1, {1, 2, U, 3}, 2},
    {Parser::AddressText, "1.2.3.4.5.6.7", 1, {1, 2, 3, 7}, 6},
    {Parser::AddressText, "1.2.3.4", 1, {U, U, U, 1}, 0},
};

TEST(TextOpsParsers, EveryCase) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE("text \"" + c.text + "\", count " + std::to_string(c.count));
        std::array<std::uint8_t, 6> bytes;
        bytes.fill(kUntouched);
        // The address parsers write at most four bytes; only the MAC case widens this to six.
        std::size_t width = 4;
        switch (c.parser) {
            case Parser::DottedQuad:
                EXPECT_EQ(ParseDottedQuad(c.text, bytes.data()), c.result);
                break;
            case Parser::Mac:
                EXPECT_EQ(ParseMacText(c.text, bytes.data()), c.result);
                width = 6;
                break;
            case Parser::AddressText:
                ParseAddressText(c.text, bytes.data(), c.count);
                break;
        }
        for (std::size_t i = 0; i < 6; ++i) {
            // Bytes past the parser's width must never be written.
            EXPECT_EQ(bytes[i], i < width ? c.bytes[i] : kUntouched) << "byte " << i;
        }
    }
}

// Leaves out the count, so the declared default is exercised too. The first number must land in
// the top byte of the host value, and the way back from host value to bytes must keep that order.
TEST(TextOpsParsers, AddressTextPacksFirstNumberMostSignificant) {
    std::uint8_t bytes[4] = {};
    ParseAddressText("10.0.0.1", bytes);
    EXPECT_EQ(Ipv4::FromBytes(bytes).Host(), 0x0A000001u);

    std::uint8_t back[4] = {};
    Ipv4::FromHost(0xC0A8000Au).CopyTo(back);
    EXPECT_EQ(back[0], 0xC0);
    EXPECT_EQ(back[1], 0xA8);
    EXPECT_EQ(back[2], 0x00);
    EXPECT_EQ(back[3], 0x0A);
    EXPECT_EQ(Ipv4::FromBytes(back).Host(), 0xC0A8000Au);
}

struct SplitCase {
    std::string text;
    std::string separator;
    std::vector<std::string> parts;
};

// One trailing separator ends the last part and does not open another: "a.b." gives two parts, "."
// one empty part and ".." two. Leading and doubled separators do give empty parts. An empty text
// has no parts at all, and an empty separator leaves the text whole.
const SplitCase kSplitCases[] = {
    {"a.b.c", ".", {"a", "b", "c"}},
    {"", ".", {}},
    {"abc", ".", {"abc"}},
    {"a..b", ".", {"a", "", "b"}},
    {"a.b.", ".", {"a", "b"}},
    {".a", ".", {"", "a"}},
    {".", ".", {""}},
    {"..", ".", {"", ""}},
    {"a:b.c", ":", {"a", "b.c"}},
    {"a\xC2\xB7"
     "b",
     "\xC2\xB7",
     {"a", "b"}},  // a two-byte UTF-8 separator
    {"a.b", "", {"a.b"}},
};

TEST(TextOpsSplit, EveryCase) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE("text \"" + c.text + "\" at \"" + c.separator + "\"");
        std::vector<std::string> parts = {"left", "over"};  // must be replaced, not appended to
        EXPECT_EQ(SplitText(c.text, c.separator, parts), static_cast<int>(c.parts.size()));
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(TextOpsSplit, OnlyTheEmptyTextIsEmpty) {
    EXPECT_TRUE(IsEmptyText(""));
    EXPECT_FALSE(IsEmptyText(" "));
    // A single NUL character has length one, so emptiness must go by the length and not by where a
    // C string would end.
    EXPECT_FALSE(IsEmptyText(std::string(1, '\0')));
}

// Packs four numbers with the first on top: 192, 168, 0, 1 gives 0xC0A80001. Each must be below
// 256, as nothing is masked and a larger one would spill into its neighbour.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

struct CheckCase {
    std::uint32_t ip;
    std::uint32_t netmask;
    bool ipValid;
    bool netmaskValid;
    ApplyCheck check;
    std::string message;
};

constexpr std::uint32_t kMask24 = Ip(255, 255, 255, 0);
constexpr auto kOk = ApplyCheck::Ok;
constexpr auto kBadIp = ApplyCheck::InvalidIpAddress;
constexpr auto kBadMask = ApplyCheck::InvalidNetmask;

const CheckCase kCheckCases[] = {
    {Ip(192, 168, 0, 1), kMask24, true, true, kOk, ""},
    // Private, but the network and broadcast addresses of their /24.
    {Ip(192, 168, 0, 0), kMask24, true, true, kBadIp, "Invalid IP Address!"},
    {Ip(192, 168, 0, 255), kMask24, true, true, kBadIp, "Invalid IP Address!"},
    {Ip(10, 0, 0, 1), kMask24, true, true, kOk, ""},
    {Ip(172, 31, 255, 254), kMask24, true, true, kOk, ""},
    {Ip(172, 32, 0, 1), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    {Ip(11, 0, 0, 1), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    {Ip(8, 8, 8, 8), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    {Ip(0, 0, 0, 0), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    // Range bounds: the first and last usable address inside, the neighbours outside.
    {Ip(10, 255, 255, 254), kMask24, true, true, kOk, ""},
    {Ip(9, 255, 255, 254), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    {Ip(172, 16, 0, 1), kMask24, true, true, kOk, ""},
    {Ip(172, 15, 255, 254), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    {Ip(192, 168, 255, 254), kMask24, true, true, kOk, ""},
    {Ip(192, 169, 0, 1), kMask24, false, true, kBadIp, "Invalid IP Address!"},
    {Ip(192, 167, 255, 254), kMask24, false, true, kBadIp, "Invalid IP Address!"},

    // What a blank netmask field reads.
    {Ip(192, 168, 0, 1), Ip(0, 0, 0, 0), true, false, kBadMask, "Invalid Netmask!"},
    {Ip(192, 168, 0, 1), Ip(255, 255, 0, 255), true, false, kBadMask, "Invalid Netmask!"},
    {Ip(192, 168, 0, 1), Ip(1, 0, 0, 0), true, false, kBadMask, "Invalid Netmask!"},
    {Ip(192, 168, 0, 1), Ip(128, 0, 0, 0), true, true, kOk, ""},
    {Ip(192, 168, 0, 1), Ip(255, 255, 255, 255), true, false, kBadMask, "Invalid Netmask!"},
    {Ip(192, 168, 0, 1), Ip(127, 255, 255, 0), true, false, kBadMask, "Invalid Netmask!"},
    // /31 leaves no host beside the two ends: refused like /32.
    {Ip(192, 168, 0, 1), Ip(255, 255, 255, 254), true, false, kBadMask, "Invalid Netmask!"},
    {Ip(192, 168, 0, 1), Ip(0, 0, 0, 1), true, false, kBadMask, "Invalid Netmask!"},

    // The address is checked first: only its message shows.
    {Ip(8, 8, 8, 8), Ip(255, 255, 0, 255), false, false, kBadIp, "Invalid IP Address!"},
};

TEST(ApplyChecks, EveryCase) {
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "ip 0x" << c.ip << ", netmask 0x" << c.netmask);
        EXPECT_EQ(IsValidIpAddress(c.ip), c.ipValid);
        EXPECT_EQ(IsValidNetmask(c.netmask), c.netmaskValid);
        EXPECT_EQ(CheckApplyInput(c.ip, c.netmask), c.check);
        // Looks up the message by the row's expected code, so a wrong verdict above does not also
        // fail the text.
        EXPECT_EQ(std::string(ApplyCheckMessage(c.check)), c.message);
    }
}

}  // namespace
}  // namespace vexor
