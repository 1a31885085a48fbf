#include "platform/append_file.h"

#include "platform/wide_text_win.h"

#include <windows.h>

#include <climits>

namespace vexor {
namespace {

HANDLE HandleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendFile::~AppendFile() {
    Close();
}

std::string AppendFile::Open(const std::string& path) {
    Close();
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as one
    // piece, whoever else appends. Read access is for the last byte only (EndsTorn). Others may
    // read, append and even delete or rename it meanwhile, as on other systems.
    const HANDLE file = CreateFileW(WideOfUtf8(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return {};
}

bool AppendFile::IsOpen() const {
    return handle_ != -1;
}

void AppendFile::Close() {
    if (handle_ != -1) CloseHandle(HandleOf(handle_));
    handle_ = -1;
}

bool AppendFile::EndsTorn() const {
    if (handle_ == -1) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(HandleOf(handle_), &size) || size.QuadPart <= 0) return false;
    OVERLAPPED at{};
    const auto offset = static_cast<unsigned long long>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    char last = '\n';
    DWORD read = 0;
    return ReadFile(HandleOf(handle_), &last, 1, &read, &at) && read == 1 && last != '\n';
}

std::string AppendFile::Append(std::string_view bytes) {
    if (handle_ == -1) return SystemErrorText(ERROR_INVALID_HANDLE);
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t rest = bytes.size() - done;
        const DWORD chunk = rest > static_cast<std::size_t>(INT_MAX) ? static_cast<DWORD>(INT_MAX) : static_cast<DWORD>(rest);
        DWORD wrote = 0;
        if (!WriteFile(HandleOf(handle_), bytes.data() + done, chunk, &wrote, nullptr)) {
            return SystemErrorText(GetLastError());
        }
        done += wrote;
    }
    // On the disk before the caller sends anything more.
    if (!FlushFileBuffers(HandleOf(handle_))) return SystemErrorText(GetLastError());
    return {};
}

}  // namespace vexor
