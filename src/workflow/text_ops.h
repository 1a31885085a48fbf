#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexor {

// The text operations that turn what the settings panel and the device list show
// (dotted-decimal addresses, colon-separated hardware addresses) into bytes.
// Texts are UTF-8.

// Splits text at every occurrence of separator (normally one character) and returns
// the number of parts. Two adjacent separators give an empty part between them, a
// separator at the very end adds no part, an empty text gives no part. An empty
// separator splits nothing: a non-empty text is then its own single part.
int SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& parts);

// Four "."-separated numbers into four bytes, first number first. Returns 1 and fills
// out, or 0 (not exactly four parts) and leaves out untouched. Each part is read the
// way atol reads: leading blanks and a sign, then decimal digits up to the first other
// character, no digit gives 0; the byte is the low 8 bits of that number.
int ParseDottedQuad(const std::string& text, std::uint8_t out[4]);

// Six ":"-separated hex numbers into six bytes. Returns 1 and fills out, or 0 (not
// exactly six parts) and leaves out untouched. Only "0123456789abcdef" count as
// digits; every other character of a part, upper-case letters included, is skipped.
// The byte is the low 8 bits of the value, i.e. its last two counted digits.
int ParseMacText(const std::string& text, std::uint8_t out[6]);

bool IsEmptyText(const std::string& text);

// The settings panel's reading of a list text into an address field. Pass i
// (0..count-1) takes the number before the first "." into out[i] and drops it with its
// dot, provided the text is non-empty and that dot is not its first character;
// otherwise out[i] stays as it was. Finally out[3] becomes the number at the start of
// what is left. So "a.b.c.d" gives a, b, c, d, while a text of fewer parts leaves some
// bytes as the caller had them. Passes beyond the fourth byte still drop their part
// but store nothing.
void ParseAddressText(const std::string& text, std::uint8_t out[4], int count = 4);

}  // namespace vexor
