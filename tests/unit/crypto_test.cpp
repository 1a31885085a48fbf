// Protocol crypto and encodings. Every expected value below was computed
// outside this code base with the openssl / base64 command-line tools; the command is
// shown next to each constant.
#include "config/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {
namespace {

// Turns each pair of hex digits into one byte, high digit first, so "0c" gives 0 << 4 | 12 = 0x0C.
// Both letter cases are accepted because kKeyHex is lower case and kIvHex is upper case. Digits
// are not validated, so callers must pass hex digits only.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
    auto nibble = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        return static_cast<std::uint8_t>(c - 'A' + 10);
    };
    std::vector<std::uint8_t> bytes;
    // Testing i + 1 rather than i keeps the second read inside the text: empty input gives an
    // empty vector, and an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

// The result borrows the storage of text and carries no length. The text must outlive every use of
// the pointer, and its size has to be passed separately.
const std::uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The explicit count lets the result hold zero bytes and needs no terminator after the data, which
// suits both the fixed-size fields and the zero-padded key material.
std::string AsText(const std::uint8_t* bytes, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// Filler for destinations before a call. 0xA5 is neither zero nor an ASCII character, so in text
// fields a stray terminator, padding byte or extra digit shows up as a changed byte.
constexpr std::uint8_t kSentinel = 0xA5;

// Supplies the suffix of each generated test name. GoogleTest requires these names to be unique
// within an instantiation and free of spaces and punctuation, so keep the name members to letters
// and digits.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// ---------------------------------------------------------------------------
// Base64

struct Base64Case {
    const char* name;
    std::string input;
    const char* expected;  // printf '<input>' | base64 -w0
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type. With it, a failure shows the case name instead of a dump of the struct's bytes.
void PrintTo(const Base64Case& c, std::ostream* os) {
    *os << c.name;
}

class CryptoBase64 : public testing::TestWithParam<Base64Case> {};

TEST_P(CryptoBase64, EncodeMatchesBase64Tool) {
    const auto& c = GetParam();
    EXPECT_EQ(Base64Encode(Bytes(c.input), c.input.size()), c.expected);
}

// The return value counts the characters written, with no terminator included. For the 48-byte
// case the text takes all 64 bytes, so the range checked for the sentinel is empty and that last
// check passes trivially.
TEST_P(CryptoBase64, FieldGetsCharactersWithoutTerminatorAndRestUntouched) {
    const auto& c = GetParam();
    std::array<std::uint8_t, 64> field;
    field.fill(kSentinel);
    const std::string expected = c.expected;
    ASSERT_EQ(Base64Field(c.input, field.data(), field.size()), static_cast<int>(expected.size()));
    EXPECT_EQ(AsText(field.data(), expected.size()), expected);
    EXPECT_TRUE(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(expected.size()), field.end(),
                            [](std::uint8_t b) { return b == kSentinel; }));
}

// The short inputs cover each remainder of the length by three: one leftover byte ends in "==",
// two in "=", none in no padding. HighBytes regroups FB FF BF into the six-bit values 62, 63, 62,
// 63, which are "+/+/".
INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, CryptoBase64,
    testing::Values(
        // printf '' | base64 -w0
        Base64Case{"Empty", "", ""},
        // printf 'f' | base64 -w0
        Base64Case{"OneByte", "f", "Zg=="},
        // printf 'fo' | base64 -w0
        Base64Case{"TwoBytes", "fo", "Zm8="},
        // printf 'foo' | base64 -w0
        Base64Case{"ThreeBytes", "foo", "Zm9v"},
        // printf '\xfb\xff\xbf' | base64 -w0   (the two characters past 'z' and '9')
        Base64Case{"HighBytes", "\xfb\xff\xbf", "+/+/"},
        // printf 'foobar' | base64 -w0
        Base64Case{"SixBytes", "foobar", "Zm9vYmFy"},
        // printf 'The quick brown fox jumps over the lazy dog 0123' | base64 -w0   (48 bytes -> 64)
        Base64Case{"FortyEightBytesFillField", "The quick brown fox jumps over the lazy dog 0123",
                   "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZyAwMTIz"}),
    CaseName<Base64Case>);

TEST(CryptoBase64Field, FortyEightBytesGiveSixtyFourCharacters) {
    // 48 bytes are 16 groups of three, each giving four characters, so 64. The temporary string
    // lives until the end of the full expression, which keeps the borrowed pointer valid during
    // the call.
    EXPECT_EQ(Base64Encode(Bytes(std::string(48, 'x')), 48).size(), 64u);
}

struct Base64OverflowCase {
    const char* name;
    std::size_t inputBytes;
    std::size_t fieldSize;
    // Number of characters written, or -1 when the padded length, four for every started group of
    // three input bytes, exceeds fieldSize.
    int expected;
};
void PrintTo(const Base64OverflowCase& c, std::ostream* os) {
    *os << c.name;
}

class CryptoBase64FieldSize : public testing::TestWithParam<Base64OverflowCase> {};

TEST_P(CryptoBase64FieldSize, RefusesWhatDoesNotFitAndWritesNothing) {
    const auto& c = GetParam();
    const std::string text(c.inputBytes, 'x');
    // Larger than the biggest fieldSize in the table, so that an overrun lands in memory the test
    // owns and is seen as a lost sentinel. The 68 characters of the 49-byte case would still fit
    // in these 80 bytes.
    std::array<std::uint8_t, 80> field;
    field.fill(kSentinel);
    EXPECT_EQ(Base64Field(text, field.data(), c.fieldSize), c.expected);
    // A refusal maps -1 to 0, so the whole array must still hold the sentinel. Casting -1 directly
    // would give a huge offset.
    const std::size_t touched = c.expected > 0 ? static_cast<std::size_t>(c.expected) : 0;
    EXPECT_TRUE(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(touched), field.end(),
                            [](std::uint8_t b) { return b == kSentinel; }));
}

// The cases sit on both sides of the limit: 48 bytes need exactly 64 characters, while 49 start a
// 17th group and need 68. Empty text needs no room, so it succeeds with 0 even in a field of size
// zero.
INSTANTIATE_TEST_SUITE_P(Limits, CryptoBase64FieldSize,
                         testing::Values(Base64OverflowCase{"FortyEightInSixtyFour", 48, 64, 64},
                                         Base64OverflowCase{"FortyNineInSixtyFour", 49, 64, -1},
                                         Base64OverflowCase{"ThreeInFour", 3, 4, 4},
                                         Base64OverflowCase{"ThreeInThree", 3, 3, -1},
                                         Base64OverflowCase{"OneInZero", 1, 0, -1},
                                         Base64OverflowCase{"EmptyInZero", 0, 0, 0}),
                         CaseName<Base64OverflowCase>);

// A result of 0 means success with nothing written, so a field that was zeroed beforehand stays
// entirely zero.
TEST(CryptoBase64Field, EmptyTextLeavesZeroFieldAllZero) {
    std::array<std::uint8_t, 64> field{};
    EXPECT_EQ(Base64Field("", field.data(), field.size()), 0);
    EXPECT_TRUE(std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b == 0; }));
}

// ---------------------------------------------------------------------------
// Credential token

struct TokenCase {
    const char* name;
    // A std::string rather than a char pointer, because one case carries a zero byte inside the
    // text and needs its length kept.
    std::string text;
    // The hashed string is text, ':', first, second. Both numbers are upper-case hex without
    // leading zeros and with no separator between them, so 0x3B9AC9FB and 0xFFFF after "secret"
    // give "secret:3B9AC9FBFFFF", and two zeros give "00".
    std::uint32_t first;
    std::uint32_t second;
    const char* expected;  // upper-cased output of  printf '<joined>' | openssl dgst -sha256
};
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

class CryptoToken : public testing::TestWithParam<TokenCase> {};

TEST_P(CryptoToken, MatchesOpensslDigestOfJoinedString) {
    const auto& c = GetParam();
    // One byte longer than the token, so the byte right after the last digit can be checked for an
    // unwanted terminator.
    std::array<std::uint8_t, kTokenSize + 1> field;
    field.fill(kSentinel);
    // Stops the test on a refusal, since the field would then hold no token worth comparing.
    ASSERT_TRUE(MakeToken(Bytes(c.text), c.text.size(), c.first, c.second, field.data()));
    EXPECT_EQ(AsText(field.data(), kTokenSize), c.expected);
    EXPECT_EQ(field[kTokenSize], kSentinel) << "no terminator is written";
}

// The three longest joined strings all total 63 bytes by different splits: 50 + 1 + 12, 46 + 1 +
// 16 and 60 + 1 + 2. In the embedded-zero case the string needs its explicit length of 5,
// otherwise the constructor would stop at "ab". The hash does stop there, so the rest of the text,
// the colon and both numbers have no effect on that token.
INSTANTIATE_TEST_SUITE_P(
    KnownAnswers, CryptoToken,
    testing::Values(
        // printf 'secret:3B9AC9FBFFFF' | openssl dgst -sha256   (T = 999999995, FF FF 00 00 = 65535)
        TokenCase{"PasswordTimeStampAndFFFF", "secret", 0x3B9AC9FBu, 0xFFFFu,
                  "2114C96AEC629732BB19A22AE09320795E3BC5AB81B08578109416EB1D1A7B9D"},
        // printf ':00' | openssl dgst -sha256   (empty text: the string begins with ':')
        TokenCase{"EmptyTextAndZeros", "", 0, 0, "DB1196FB489CB4FB49508F4BBFD03DA709E0FACE4440D8834CFFC69116DE81FD"},
        // printf 'pw:FFFFFFFFFFFFFFFF' | openssl dgst -sha256   (4294967295: eight digits, no sign)
        TokenCase{"MaximumValues", "pw", 0xFFFFFFFFu, 0xFFFFFFFFu,
                  "CAEFDD32154E822CE238067E9CDF0BCBD3137F3BD72B362576051CD2A8D018F5"},
        // printf 'x:0FFFF' | openssl dgst -sha256   (time 0 is the single digit 0)
        TokenCase{"ZeroTime", "x", 0, 0xFFFFu, "5A686151C50DF016B614584145579B17F780F5F31FA9ACF703ACD7A595224B15"},
        // printf ':FFFFFFFF0' | openssl dgst -sha256
        TokenCase{"EmptyTextMaxFirstZeroSecond", "", 0xFFFFFFFFu, 0,
                  "1EA3DD6CC573E737FD08C9C5A1A1BCFF9ABAE1BC3D1DEF03789E9EA826F03A44"},
        // printf '%s:3B9AC9FBFFFF' $(printf 'p%.0s' $(seq 50)) | openssl dgst -sha256   (63 bytes)
        TokenCase{"FiftyBytePasswordIsTheLimit", std::string(50, 'p'), 0x3B9AC9FBu, 0xFFFFu,
                  "0F377320DF81F7977DDEC71BF79A472A200F5F37FB344E07F4353EBC72082A57"},
        // printf '%s:FFFFFFFFFFFFFFFF' $(printf 'q%.0s' $(seq 46)) | openssl dgst -sha256   (63 bytes)
        TokenCase{"SixteenDigitsSixtyThreeBytes", std::string(46, 'q'), 0xFFFFFFFFu, 0xFFFFFFFFu,
                  "D15A01825CD4EA3EB6830B1DCDA52C02B5E01148C0B0C082AE8548B04F8F1CDD"},
        // printf '%s:00' $(printf 'z%.0s' $(seq 60)) | openssl dgst -sha256   (63 bytes)
        TokenCase{"SixtyByteTextTwoDigits", std::string(60, 'z'), 0, 0,
                  "FFF67C5811AC4D335E280644B82F352C9A0E211500034C16487970E919A20A48"},
        // printf 'ab' | openssl dgst -sha256   (the digest stops at the first zero byte)
        TokenCase{"EmbeddedZeroByteCutsTheString", std::string("ab\0cd", 5), 1, 2,
                  "FB8E20FC2E4C3F248C60C39BD652F3C1347298BB977B8B4D5903B85055620603"}),
    CaseName<TokenCase>);

struct TokenLimitCase {
    const char* name;
    std::size_t textBytes;
    std::uint32_t first;
    std::uint32_t second;
};
void PrintTo(const TokenLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class CryptoTokenLimit : public testing::TestWithParam<TokenLimitCase> {};

// A refused call must leave the field as it was, so a caller finds either a whole token or its
// previous contents.
TEST_P(CryptoTokenLimit, RefusesJoinedStringOfSixtyFourBytesOrMore) {
    const auto& c = GetParam();
    const std::string text(c.textBytes, 'p');
    std::array<std::uint8_t, kTokenSize> field;
    field.fill(kSentinel);
    EXPECT_FALSE(MakeToken(Bytes(text), text.size(), c.first, c.second, field.data()));
    EXPECT_TRUE(std::all_of(field.begin(), field.end(), [](std::uint8_t b) { return b == kSentinel; }));
}

// The limit applies to the joined length, not to the text alone: 51 bytes are refused with twelve
// digits, although 60 bytes are accepted with two. The first three cases miss by a single byte;
// the last two are too long before any digit is added.
INSTANTIATE_TEST_SUITE_P(Limits, CryptoTokenLimit,
                         testing::Values(
                             // 51 + 1 + 8 + 4 = 64
                             TokenLimitCase{"FiftyOneBytePasswordPresentDayTime", 51, 0x3B9AC9FBu, 0xFFFFu},
                             // 47 + 1 + 8 + 8 = 64
                             TokenLimitCase{"FortySevenBytesSixteenDigits", 47, 0xFFFFFFFFu, 0xFFFFFFFFu},
                             // 61 + 1 + 1 + 1 = 64
                             TokenLimitCase{"SixtyOneBytesTwoDigits", 61, 0, 0},
                             TokenLimitCase{"SixtyFourByteText", 64, 0, 0}, TokenLimitCase{"LongText", 300, 0, 0}),
                         CaseName<TokenLimitCase>);

// ---------------------------------------------------------------------------
// Body key material and counter block

constexpr std::uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xEF};
// Upper case with two digits for every byte, leading zeros kept: 0x00 gives "00". This differs
// from the numbers in the token, where leading zeros are dropped.
constexpr std::string_view kMacDigits = "001A2BC3D4EF";
// Two little-endian 32-bit values: 0x3B9AC9FB is stored as FB C9 9A 3B, and 65535 as FF FF 00 00.
// They are the same two numbers that the first token case uses.
constexpr std::uint8_t kTimeBlock[8] = {0xFB, 0xC9, 0x9A, 0x3B, 0xFF, 0xFF, 0x00, 0x00};  // T = 999999995

struct KeyMaterialCase {
    const char* name;
    std::string password;
    // Held as std::string because short passwords leave zero bytes at the end of the key, and
    // those must take part in the comparison.
    std::string expectedKey;  // the first 32 bytes of the material
};
void PrintTo(const KeyMaterialCase& c, std::ostream* os) {
    *os << c.name;
}

class CryptoKeyMaterial : public testing::TestWithParam<KeyMaterialCase> {};

TEST_P(CryptoKeyMaterial, LayoutAndKey) {
    const auto& c = GetParam();
    BodyKeyMaterial material;
    // With the sentinel in place beforehand, the zero padding can only match if the call itself
    // writes it.
    material.fill(kSentinel);
    ASSERT_TRUE(MakeBodyKeyMaterial(c.password, kMac, material));

    // The layout is the password, ':', the twelve address digits, then zeros to the end. At 243
    // password bytes, 243 + 1 + 12 = 256 leaves nothing to pad.
    std::string expected = c.password + ":" + std::string(kMacDigits);
    expected.resize(kBodyKeyMaterialSize, '\0');
    EXPECT_EQ(AsText(material.data(), material.size()), expected);
    EXPECT_EQ(AsText(material.data(), 32), c.expectedKey);
}

// The key is only the first 32 bytes of the material, so a longer password displaces address
// digits: "secret" leaves 13 zeros after them, 20 bytes cut off the final F, and from 32 bytes on
// the address has no influence on the key.
INSTANTIATE_TEST_SUITE_P(
    Passwords, CryptoKeyMaterial,
    testing::Values(
        KeyMaterialCase{"Empty", "", std::string(":001A2BC3D4EF") + std::string(19, '\0')},
        KeyMaterialCase{"Secret", "secret", std::string("secret:001A2BC3D4EF") + std::string(13, '\0')},
        // 19 + 1 + 12 = 32: all twelve digits in the key
        KeyMaterialCase{"NineteenBytesKeepAllDigits", "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS:001A2BC3D4EF"},
        // 20 + 1 + 11: the last digit is pushed out of the key
        KeyMaterialCase{"TwentyBytesKeepElevenDigits", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST:001A2BC3D4E"},
        KeyMaterialCase{"ThirtyTwoBytesAreTheKey", "0123456789abcdefghijklmnopqrstuv",
                        "0123456789abcdefghijklmnopqrstuv"},
        KeyMaterialCase{"MaximumLength", std::string(243, 'k'), std::string(32, 'k')}),
    CaseName<KeyMaterialCase>);

// The colon at index 243 and the digits at 244 to 255 show that the longest accepted password
// still keeps its full address suffix.
TEST(CryptoKeyMaterialLimit, MaximumPasswordEndsAtLastByte) {
    BodyKeyMaterial material;
    ASSERT_TRUE(MakeBodyKeyMaterial(std::string(kMaxKeyPasswordBytes, 'k'), kMac, material));
    EXPECT_EQ(material[243], ':');
    EXPECT_EQ(AsText(material.data() + 244, 12), kMacDigits);
}

// One byte more would need 244 + 1 + 12 = 257 bytes. The call refuses instead of shortening the
// suffix, and it does so before changing any of the material.
TEST(CryptoKeyMaterialLimit, RefusesOverTwoHundredFortyThreeBytesAndLeavesMaterial) {
    BodyKeyMaterial material;
    material.fill(kSentinel);
    EXPECT_FALSE(MakeBodyKeyMaterial(std::string(244, 'k'), kMac, material));
    EXPECT_TRUE(std::all_of(material.begin(), material.end(), [](std::uint8_t b) { return b == kSentinel; }));
}

// The block is 2 + 6 + 8 = 16 bytes, one AES block. The address and the tail are copied in the
// order given, with no byte swapping.
TEST(CryptoCounterBlock, TwoZerosMacThenTail) {
    const CounterBlock block = MakeCounterBlock(kMac, kTimeBlock);
    const CounterBlock expected = {0x00, 0x00, 0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xEF,
                                   0xFB, 0xC9, 0x9A, 0x3B, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(block, expected);
}

// ---------------------------------------------------------------------------
// AES-256-CTR

// printf 'secret:001A2BC3D4EF' | xxd -p, then 13 zero bytes: the key of password "secret".
constexpr std::string_view kKeyHex = "7365637265743a30303141324243334434454600000000000000000000000000";
// MakeCounterBlock(kMac, kTimeBlock)
constexpr std::string_view kIvHex = "0000001A2BC3D4EFFBC99A3BFFFF0000";

// The 217-byte body: byte i is (i * 37 + 11) mod 256, as written by
//   perl -e 'print pack("C*", map { ($_*37+11) & 0xFF } 0..216)' > body217.bin
std::vector<std::uint8_t> Body217() {
    std::vector<std::uint8_t> body(217);
    // Starts 11, 48, 85 and wraps at i = 7, where 270 becomes 14. As 37 is odd, no value repeats
    // within 256 bytes, so a piece taken from the wrong offset cannot match by chance.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
    return body;
}

// openssl enc -aes-256-ctr -K <kKeyHex> -iv <kIvHex> -nopad -in body217.bin | xxd -p
// Cross-checked: the same bytes are body217.bin XOR the AES-256-ECB encryption
// (openssl enc -aes-256-ecb -K <kKeyHex> -nopad) of the 14 counter blocks
// 0000001A2BC3D4EFFBC99A3BFFFF0000 .. 0000001A2BC3D4EFFBC99A3BFFFF000D.
constexpr std::string_view kCipher217Hex =
    "0c1e87191d7e219e50c25208ba65368f"
    "cb232e3221ad63a94f7b438f472f6fde"
    "50705d1234177240c0d889942f59c144"
    "1929a31b9b0335c2e4728932d97c126e"
    "d155f4a7e73bdb8a01b96aa22df90bb6"
    "33abc4130e29f320fe2bfe72cce35f17"
    "469f865ff9bf6400aa1044e230a80ecc"
    "0098d4e3aa2295c39e3da2568ae79677"
    "5664185f47df1ce204d75d052d8f7438"
    "20d3fd30c636a921a37c0811dc17395c"
    "fc8cdce4184c2f3c592f599990c41358"
    "d01620126fabd21cd3c5f4d35b7ac12b"
    "30f1cb5816eb9b98be867f2d542a2774"
    "119bf4e6cba9940e9a";

// A plain struct that each test creates for itself, not a GoogleTest fixture class, so a test may
// alter the material without affecting the others. The body and ciphertext are 217 bytes long: 13
// full pieces of 16 and a last one of 9.
struct AesFixture {
    BodyKeyMaterial material{};
    CounterBlock counter{};
    std::vector<std::uint8_t> body = Body217();
    std::vector<std::uint8_t> cipher = FromHex(kCipher217Hex);

    AesFixture() {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the enclosing function
        // in a way that a constructor does not allow.
        EXPECT_TRUE(MakeBodyKeyMaterial("secret", kMac, material));
        counter = MakeCounterBlock(kMac, kTimeBlock);
    }
};

// Ties the fixture to the key and IV given to openssl. If this test fails too, look at the key
// material or counter block before suspecting the cipher.
TEST(CryptoAesCtr, InputsMatchTheOpensslCommand) {
    AesFixture f;
    EXPECT_EQ(std::vector<std::uint8_t>(f.material.begin(), f.material.begin() + 32), FromHex(kKeyHex));
    EXPECT_EQ(std::vector<std::uint8_t>(f.counter.begin(), f.counter.end()), FromHex(kIvHex));
    ASSERT_EQ(f.cipher.size(), 217u);
}

TEST(CryptoAesCtr, Body217MatchesOpensslAndCounterIsUnchanged) {
    AesFixture f;
    // The counter is compared afterwards because callers reuse it: an advanced counter would make
    // the next call start at a different place in the keystream.
    const CounterBlock before = f.counter;
    std::vector<std::uint8_t> out(217, kSentinel);
    // Each capture must be closed by GetCapturedStderr before another one starts. A successful
    // call is expected to print nothing.
    testing::internal::CaptureStderr();
    const int n = AesCtrEncrypt(f.material.data(), f.body.data(), 217, out.data(), 217, f.counter);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(n, 217);
    EXPECT_EQ(out, f.cipher);
    EXPECT_EQ(f.counter, before);
}

// CTR mode XORs the data with a keystream that depends only on key and counter, so a second pass
// with the same pair cancels the first. The same function therefore serves for both directions.
TEST(CryptoAesCtr, EncipheringAgainRestoresTheInput) {
    AesFixture f;
    std::vector<std::uint8_t> once(217);
    std::vector<std::uint8_t> twice(217);
    ASSERT_EQ(AesCtrEncrypt(f.material.data(), f.body.data(), 217, once.data(), 217, f.counter), 217);
    ASSERT_EQ(AesCtrEncrypt(f.material.data(), once.data(), 217, twice.data(), 217, f.counter), 217);
    EXPECT_EQ(twice, f.body);
}

TEST(CryptoAesCtr, OnlyTheFirstThirtyTwoBytesOfMaterialAreTheKey) {
    AesFixture f;
    // Index 32 is the first byte after the key and 255 the last of the material. Both are zero
    // padding for "secret", so 0x42 is a real change.
    f.material[32] = 0x42;  // past the key: must not matter
    f.material[255] = 0x42;
    std::vector<std::uint8_t> out(217);
    ASSERT_EQ(AesCtrEncrypt(f.material.data(), f.body.data(), 217, out.data(), 217, f.counter), 217);
    EXPECT_EQ(out, f.cipher);
}

// The counter is one 128-bit big-endian number: the increment carries out of the low
// eight bytes into the hardware-address bytes.
//   head -c 48 /dev/zero | openssl enc -aes-256-ctr -K <kKeyHex> -iv 0000001A2BC3D4EFFFFFFFFFFFFFFFFF -nopad | xxd -p
// equals, block for block,
//   printf '0000001A2BC3D4EFFFFFFFFFFFFFFFFF0000001A2BC3D4F000000000000000000000001A2BC3D4F00000000000000001'
//     | xxd -r -p | openssl enc -aes-256-ecb -K <kKeyHex> -nopad | xxd -p
TEST(CryptoAesCtr, CounterCarriesAcrossAllSixteenBytes) {
    AesFixture f;
    const std::uint8_t tail[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const CounterBlock counter = MakeCounterBlock(kMac, tail);
    // Zero input makes the output equal to the bare keystream, which is why it can be compared
    // with the encrypted counter blocks themselves.
    const std::vector<std::uint8_t> zeros(48, 0);
    std::vector<std::uint8_t> out(48);
    ASSERT_EQ(AesCtrEncrypt(f.material.data(), zeros.data(), 48, out.data(), 48, counter), 48);
    // The first row uses the counter as given and the next two come after the carry, D4EF becoming
    // D4F0. A counter that wrapped within its low eight bytes would still match the first row but
    // not the others.
    EXPECT_EQ(out, FromHex("eed5a71738fa8c51a9a6f40872edd7a0"
                           "70de5c856db8b395f5a85347f47061a4"
                           "7fef78d1cefe1c9d37734117b2e8ee65"));
}

struct AesCallCase {
    const char* name;
    bool nullKey;
    bool nullSource;
    bool nullDestination;
    int count;
    int capacity;
    int expectedResult;
    const char* expectedStderr;
    // Can be above zero although expectedResult is -1, because pieces written before the capacity
    // ran out are not undone. It must not exceed 217, the length of the reference ciphertext.
    int expectedWritten;  // leading bytes of the destination equal to the openssl output
};
void PrintTo(const AesCallCase& c, std::ostream* os) {
    *os << c.name;
}

class CryptoAesCtrCall : public testing::TestWithParam<AesCallCase> {};

TEST_P(CryptoAesCtrCall, ResultMessageAndDestination) {
    const auto& c = GetParam();
    AesFixture f;
    // Matches the largest capacity in the table, so even a call that used all of its capacity
    // would stay inside the vector. In the null-destination cases the vector is never handed over
    // and simply keeps its sentinels.
    std::vector<std::uint8_t> destination(256, kSentinel);
    const CounterBlock before = f.counter;

    testing::internal::CaptureStderr();
    const int result = AesCtrEncrypt(c.nullKey ? nullptr : f.material.data(), c.nullSource ? nullptr : f.body.data(),
                                     c.count, c.nullDestination ? nullptr : destination.data(), c.capacity, f.counter);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, c.expectedResult);
    EXPECT_EQ(err, c.expectedStderr);
    // Holds for failed calls as well, including those that stop after several pieces.
    EXPECT_EQ(f.counter, before);
    const auto written = static_cast<std::size_t>(c.expectedWritten);
    EXPECT_EQ(
        std::vector<std::uint8_t>(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(written)),
        std::vector<std::uint8_t>(f.cipher.begin(), f.cipher.begin() + static_cast<std::ptrdiff_t>(written)))
        << "a prefix of the source gives the prefix of the one-pass output";
    EXPECT_TRUE(std::all_of(destination.begin() + static_cast<std::ptrdiff_t>(written), destination.end(),
                            [](std::uint8_t b) { return b == kSentinel; }))
        << "nothing written past the pieces that fitted";
}

// The null checks come first, in the order source, destination, key, so they fail even for a zero
// count; a zero or negative count then returns 0. Capacity is tested piece by piece: with 100
// bytes, six pieces fill 96 and the seventh would need 112, so 96 bytes remain written and the
// result is -1. With 216, the last 9 bytes after 208 do not fit. The message reports the whole
// capacity passed in, not what was left of it.
INSTANTIATE_TEST_SUITE_P(
    Calls, CryptoAesCtrCall,
    testing::Values(
        // Successful passes: 1 to 14 pieces, capacity equal to or above the count.
        AesCallCase{"OneByte", false, false, false, 1, 1, 1, "", 1},
        AesCallCase{"FifteenBytes", false, false, false, 15, 15, 15, "", 15},
        AesCallCase{"OnePiece", false, false, false, 16, 16, 16, "", 16},
        AesCallCase{"PieceAndOneByte", false, false, false, 17, 17, 17, "", 17},
        AesCallCase{"ThreePiecesPartial", false, false, false, 33, 40, 33, "", 33},
        AesCallCase{"FullBodyLargerCapacity", false, false, false, 217, 256, 217, "", 217},
        // Nothing to do.
        AesCallCase{"ZeroCount", false, false, false, 0, 217, 0, "", 0},
        AesCallCase{"ZeroCountZeroCapacity", false, false, false, 0, 0, 0, "", 0},
        AesCallCase{"NegativeCount", false, false, false, -5, 217, 0, "", 0},
        // Missing buffers and key, in the order of the checks.
        AesCallCase{"NullSource", false, true, false, 217, 217, -1, "Encrypt source is null.\n", 0},
        AesCallCase{"NullSourceBeforeNullDestination", true, true, true, 217, 217, -1, "Encrypt source is null.\n", 0},
        AesCallCase{"NullSourceEvenForZeroCount", false, true, false, 0, 217, -1, "Encrypt source is null.\n", 0},
        AesCallCase{"NullDestination", false, false, true, 217, 217, -1, "Decrypt buffer is null.\n", 0},
        AesCallCase{"NullDestinationBeforeNullKey", true, false, true, 217, 217, -1, "Decrypt buffer is null.\n", 0},
        AesCallCase{"NullKey", true, false, false, 217, 217, -1, "Could not set encryption key.", 0},
        AesCallCase{"NullKeyEvenForZeroCount", true, false, false, 0, 217, -1, "Could not set encryption key.", 0},
        // Capacity exhausted: the pieces that fitted stay in the destination.
        AesCallCase{"ZeroCapacity", false, false, false, 5, 0, -1, "Decrypt buffer is not enough. [0]\n", 0},
        AesCallCase{"NegativeCapacity", false, false, false, 16, -1, -1, "Decrypt buffer is not enough. [-1]\n", 0},
        AesCallCase{"PieceLargerThanCapacity", false, false, false, 16, 15, -1, "Decrypt buffer is not enough. [15]\n",
                    0},
        AesCallCase{"ExhaustedMidBody", false, false, false, 217, 100, -1, "Decrypt buffer is not enough. [100]\n", 96},
        AesCallCase{"ExhaustedOnPieceBoundary", false, false, false, 217, 208, -1,
                    "Decrypt buffer is not enough. [208]\n", 208},
        AesCallCase{"LastPieceOneByteShort", false, false, false, 217, 216, -1, "Decrypt buffer is not enough. [216]\n",
                    208}),
    CaseName<AesCallCase>);

}  // namespace
}  // namespace vexor
