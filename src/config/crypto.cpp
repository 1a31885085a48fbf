// Protocol crypto and encodings on the OpenSSL 3 EVP interface.
#include "config/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexor {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHex[] = "0123456789ABCDEF";
// One AES block, so each full piece uses up exactly one value of the counter.
constexpr std::size_t kCtrPiece = 16;

// Rounds up to whole groups of three bytes, each giving four characters: 1 byte gives 4, 48 bytes
// give 64, 49 give 68, and none give 0.
constexpr std::size_t Base64Length(std::size_t count) {
    return (count + 2) / 3 * 4;
}

// Writes the base64 characters of `bytes` to `out`, which holds Base64Length(count).
void EncodeBase64(const std::uint8_t* bytes, std::size_t count, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *out++ = kBase64Alphabet[(v >> 18) & 0x3F];
        *out++ = kBase64Alphabet[(v >> 12) & 0x3F];
        *out++ = kBase64Alphabet[(v >> 6) & 0x3F];
        *out++ = kBase64Alphabet[v & 0x3F];
    }
    // One or two bytes are left over here. The missing low bits stay zero: one byte ends as two
    // characters and "==", two bytes as three characters and "=".
    const std::size_t rest = count - i;
    if (rest == 0) return;
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    *out++ = kBase64Alphabet[(v >> 18) & 0x3F];
    *out++ = kBase64Alphabet[(v >> 12) & 0x3F];
    *out++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 0x3F] : '=';
    *out = '=';
}

// Upper-case hex of `value` without leading zeros ("0" for zero); returns the digit count.
std::size_t HexDigits(std::uint32_t value, char (&out)[8]) {
    char reversed[8];
    std::size_t n = 0;
    // The test comes after the body so that zero still yields one digit. 0x1A3 is collected as 3,
    // A, 1 and then turned round; eight places are enough for any 32-bit value.
    do {
        reversed[n++] = kUpperHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

// Always two digits, high half first, so 0x0A becomes "0A"; HexDigits would give just "A".
void WriteHexByte(std::uint8_t byte, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(kUpperHex[byte >> 4]);
    out[1] = static_cast<std::uint8_t>(kUpperHex[byte & 0xF]);
}

// Lets a unique_ptr release the context on every return path of AesCtrEncrypt.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string Base64Encode(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr || count == 0) return {};
    std::string text(Base64Length(count), '\0');
    EncodeBase64(bytes, count, text.data());
    return text;
}

int Base64Field(std::string_view text, std::uint8_t* field, std::size_t fieldSize) {
    const std::size_t length = Base64Length(text.size());
    if (length > fieldSize) return -1;
    // An empty text succeeds before the null check, so it is accepted even with a null field.
    if (length == 0) return 0;
    if (field == nullptr) return -1;
    // Encode into a local copy first so that the field is only touched when all fits.
    std::string chars(length, '\0');
    EncodeBase64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), chars.data());
    std::memcpy(field, chars.data(), length);
    return static_cast<int>(length);
}

bool MakeToken(const std::uint8_t* text, std::size_t count, std::uint32_t first, std::uint32_t second,
               std::uint8_t* field) {
    if (field == nullptr || (text == nullptr && count != 0)) return false;
    char firstDigits[8];
    char secondDigits[8];
    const std::size_t firstCount = HexDigits(first, firstDigits);
    const std::size_t secondCount = HexDigits(second, secondDigits);
    // The first test keeps the sum in the second from wrapping round for a huge count. With two
    // eight-digit numbers, 46 text bytes join to 63 and pass, while 47 join to 64 and are refused.
    if (count >= kTokenInputLimit || count + 1 + firstCount + secondCount >= kTokenInputLimit) return false;

    // Zero-filled and never completely used, because the joined length stays below the buffer
    // size. The search for a zero byte further down therefore finds the end of the string without
    // any terminator being written.
    std::uint8_t joined[kTokenInputLimit] = {};
    std::size_t at = 0;
    if (count != 0) std::memcpy(joined, text, count);
    at += count;
    joined[at++] = ':';
    std::memcpy(joined + at, firstDigits, firstCount);
    at += firstCount;
    std::memcpy(joined + at, secondDigits, secondCount);

    // As in the original, the digest covers the buffer up to its first zero byte, so a
    // text with an embedded zero byte contributes only what precedes that byte.
    const auto hashed = static_cast<std::size_t>(std::find(joined, joined + sizeof joined, std::uint8_t{0}) - joined);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const int ok = EVP_Digest(joined, hashed, digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_cleanse(joined, sizeof joined);
    // Checked before the first write to the field, so a failed digest leaves it untouched. SHA-256
    // gives 32 bytes, hence 64 hex digits.
    if (ok != 1 || digestLength * 2 != kTokenSize) {
        OPENSSL_cleanse(digest, sizeof digest);
        return false;
    }
    for (unsigned int i = 0; i < digestLength; ++i) WriteHexByte(digest[i], field + 2 * i);
    OPENSSL_cleanse(digest, sizeof digest);
    return true;
}

bool MakeBodyKeyMaterial(std::string_view password, const std::uint8_t mac[6], BodyKeyMaterial& material) {
    // At the limit the parts fill the material exactly: 243 password bytes, the colon and twelve
    // digits make 256.
    if (password.size() > kMaxKeyPasswordBytes || mac == nullptr) return false;
    // Clears whatever a reused buffer held. The zeros matter to the key: a 3-byte password puts
    // the colon at index 3 and the digits at 4 to 15, so the second half of the 32-byte key is
    // this filling.
    material.fill(0);
    std::memcpy(material.data(), password.data(), password.size());
    std::size_t at = password.size();
    material[at++] = ':';
    for (std::size_t i = 0; i < 6; ++i, at += 2) WriteHexByte(mac[i], material.data() + at);
    return true;
}

// Neither pointer is checked, so the caller must pass six and eight readable bytes. The tail lands
// at the end of the block, where the cipher counts upwards from the last byte.
CounterBlock MakeCounterBlock(const std::uint8_t mac[6], const std::uint8_t tail[8]) {
    CounterBlock block{};
    std::memcpy(block.data() + 2, mac, 6);
    std::memcpy(block.data() + 8, tail, 8);
    return block;
}

int AesCtrEncrypt(const std::uint8_t* keyMaterial, const std::uint8_t* source, int count, std::uint8_t* destination,
                  int destinationCapacity, const CounterBlock& counter) {
    if (source == nullptr) {
        std::fputs("Encrypt source is null.\n", stderr);
        return -1;
    }
    if (destination == nullptr) {
        std::fputs("Decrypt buffer is null.\n", stderr);
        return -1;
    }

    // Key expansion: the counter block is copied into the context as its working counter,
    // so the caller's block stays as it was; the context carries the keystream position.
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    // A null key has to be caught here, since OpenSSL takes it to mean that the key will be set
    // later and reports success.
    if (keyMaterial == nullptr || !ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, keyMaterial, counter.data()) != 1) {
        std::fputs("Could not set encryption key.", stderr);
        return -1;
    }

    int written = 0;
    std::uint8_t piece[kCtrPiece];
    while (written < count) {
        const int remaining = count - written;
        const int pieceLength = remaining < static_cast<int>(kCtrPiece) ? remaining : static_cast<int>(kCtrPiece);
        int produced = 0;
        // Counter mode acts as a stream cipher: a short last piece comes out at its own length
        // with nothing held back, so no final call is needed after the loop.
        if (EVP_EncryptUpdate(ctx.get(), piece, &produced, source + written, pieceLength) != 1 ||
            produced != pieceLength) {
            // Not reachable for counter mode with a valid context; treated as a key failure.
            OPENSSL_cleanse(piece, sizeof piece);
            std::fputs("Could not set encryption key.", stderr);
            return -1;
        }
        // The room is tested before the copy, which is why the cipher writes to a local piece
        // first. With a count of 32 and a capacity of 20, the first 16 bytes are copied, then only
        // 4 are free and the call fails.
        if (destinationCapacity - written < pieceLength) {
            OPENSSL_cleanse(piece, sizeof piece);
            std::fprintf(stderr, "Decrypt buffer is not enough. [%d]\n", destinationCapacity);
            return -1;
        }
        std::memcpy(destination + written, piece, static_cast<std::size_t>(pieceLength));
        written += pieceLength;
    }
    OPENSSL_cleanse(piece, sizeof piece);
    return written;
}

}  // namespace vexor
