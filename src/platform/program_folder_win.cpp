/*
 * Asks for the module's path in a growing buffer, then drops the file name and converts the rest
 * to UTF-8.
 */
#include "platform/program_folder.h"

#include "platform/wide_text_win.h"

#include <windows.h>

namespace vexor {

std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) return {};
        // A path that was cut short returns the full buffer size, so only a smaller size is
        // complete.
        if (size < path.size()) {
            path.resize(size);
            break;
        }
        path.resize(path.size() * 2);  // a long path: ask again with room for it
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8OfWide(path.substr(0, slash));
}

}  // namespace vexor
