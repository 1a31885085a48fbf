#pragma once

#include <string>
#include <string_view>

namespace vexor {

// The UTF-8 rules that both systems' wire conversions share: text inside the program is UTF-8,
// and what is not valid UTF-8 never reaches the screen as it came.

// Whether the charset's name is UTF-8 (any case).
bool IsUtf8CharsetName(std::string_view charset);

// Whether every sequence is a valid UTF-8 character (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// Whether the text holds a Unicode tag character (U+E0000 to U+E007F). Conversions to other
// charsets drop them without a word (glibc's iconv does), so a name holding one would reach the
// recorder as another name than the one typed.
bool HasTagCharacter(std::string_view text);

// The text with U+FFFD in place of every byte that does not start a valid UTF-8 character.
std::string SanitizeUtf8(std::string_view text);

}  // namespace vexor
