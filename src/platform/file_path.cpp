/*
 * Converts between UTF-8 strings and paths through char8_t strings, whose type makes
 * std::filesystem take the bytes as UTF-8.
 */
#include "platform/file_path.h"

namespace vexor {

std::filesystem::path PathOfUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8OfPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace vexor
