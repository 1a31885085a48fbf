#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexor {

// Standard base64 (RFC 4648 section 4) with '=' padding and no line breaks.
std::string Base64Encode(const std::uint8_t* bytes, std::size_t count);

// Writes the base64 characters of `text` into `field` without a terminator and
// returns how many were written (0 for an empty text); the rest of the field is left
// as it was. Returns -1 and writes nothing when the characters would not fit in
// `fieldSize` (or `field` is null).
int Base64Field(std::string_view text, std::uint8_t* field, std::size_t fieldSize);

inline constexpr std::size_t kTokenSize = 64;
inline constexpr std::size_t kTokenInputLimit = 64;  // joined string must stay below this

// Upper-case hex SHA-256 of  text ":" HEX(first) HEX(second)  (hex without leading
// zeros, upper case). Writes 64 characters to `field`, no terminator. Returns false
// and writes nothing when the joined string would not stay below 64 bytes (measured
// with all `count` text bytes), when `field` (or `text` with count > 0) is null, or
// when the digest fails. As in the original, the digest covers the joined string up
// to its first zero byte, so a text with an embedded zero byte is cut there.
bool MakeToken(const std::uint8_t* text, std::size_t count, std::uint32_t first, std::uint32_t second,
               std::uint8_t* field);

inline constexpr std::size_t kBodyKeyMaterialSize = 256;
inline constexpr std::size_t kMaxKeyPasswordBytes = 243;
using BodyKeyMaterial = std::array<std::uint8_t, kBodyKeyMaterialSize>;
using CounterBlock = std::array<std::uint8_t, 16>;

// password ":" twelve upper-case hex digits of the MAC, zero-filled to 256 bytes; the
// AES-256 key is its first 32 bytes. False (material untouched) for a password over
// 243 bytes or a null `mac`.
bool MakeBodyKeyMaterial(std::string_view password, const std::uint8_t mac[6], BodyKeyMaterial& material);

// 00 00, the six MAC bytes, then the eight bytes given (the request's time block).
CounterBlock MakeCounterBlock(const std::uint8_t mac[6], const std::uint8_t tail[8]);

// One AES-256-CTR pass (NIST SP 800-38A, 128-bit big-endian counter) over `source`
// into `destination`; the same call enciphers and deciphers. Returns the number of
// bytes written, or -1 after writing one of the fixed messages to standard error:
// null source, null destination, key setup refused (also a null `keyMaterial`), in
// that order; then the source is taken in 16-byte pieces and a piece that no longer
// fits in `destinationCapacity` fails with the capacity in the message, the pieces
// before it staying in `destination`. A count <= 0 writes nothing and returns 0. The
// key is the first 32 bytes of `keyMaterial`; `counter` is not changed.
int AesCtrEncrypt(const std::uint8_t* keyMaterial, const std::uint8_t* source, int count, std::uint8_t* destination,
                  int destinationCapacity, const CounterBlock& counter);

}  // namespace vexor
