#include "platform/whole_file.h"

#include "platform/wide_text_win.h"

#include <windows.h>

#include <climits>

namespace vexor {
namespace {

std::string Failure(const std::string& path, DWORD error) {
    return "cannot write " + path + ": " + SystemErrorText(error);
}

// 0 or the system's error code.
DWORD WriteAll(HANDLE file, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t rest = text.size() - done;
        const DWORD chunk = rest > static_cast<std::size_t>(INT_MAX) ? static_cast<DWORD>(INT_MAX) : static_cast<DWORD>(rest);
        DWORD wrote = 0;
        if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr)) return GetLastError();
        if (wrote == 0) return ERROR_WRITE_FAULT;
        done += wrote;
    }
    return 0;
}

// A device (NUL, CON, a COM port) or a named pipe takes the text as it comes: there is no file to
// replace, and its reader would never see a byte. Null when the path is a file on a disk, or
// names nothing yet.
HANDLE OpenUnlessOnDisk(const std::wstring& path) {
    const HANDLE existing = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(existing) == FILE_TYPE_DISK) {
        CloseHandle(existing);
        return nullptr;
    }
    return existing;
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& text) {
    const std::wstring target = WideOfUtf8(path);
    if (const HANDLE device = OpenUnlessOnDisk(target); device != nullptr) {
        DWORD error = WriteAll(device, text);
        if (!CloseHandle(device) && error == 0) error = GetLastError();
        return error == 0 ? std::string() : Failure(path, error);
    }

    // The process id keeps two programs saving to one place from sharing a partial file.
    const std::wstring partial = target + L".partial-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failure(path, GetLastError());
    DWORD error = WriteAll(file, text);
    // On the disk before it takes the old file's place: a power cut then leaves the old file or
    // the new one, never an empty one.
    if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error == 0 &&
        !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != 0) {
        DeleteFileW(partial.c_str());
        return Failure(path, error);
    }
    return {};
}

}  // namespace vexor
