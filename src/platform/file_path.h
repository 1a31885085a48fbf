#pragma once

#include <filesystem>
#include <string>

namespace vexor {

// Paths travel through the program as UTF-8. A std::filesystem::path made straight from a
// std::string reads it in the system's narrow code page on Windows, which turns "José" into
// another name; these read and give UTF-8 on every system.
std::filesystem::path PathOfUtf8(const std::string& utf8);
std::string Utf8OfPath(const std::filesystem::path& path);

}  // namespace vexor
