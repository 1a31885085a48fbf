#pragma once

// Windows only: the UTF-16 of the system's calls, and its error texts.

#include <string>

namespace vexor {

// UTF-8 to UTF-16 and back; an invalid sequence becomes U+FFFD.
std::wstring WideOfUtf8(const std::string& utf8);
std::string Utf8OfWide(const std::wstring& wide);

// The system's text for an error code (GetLastError), without its line end or final period.
std::string SystemErrorText(unsigned long code);

}  // namespace vexor
