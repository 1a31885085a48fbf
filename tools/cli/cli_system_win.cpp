#include "cli_system.h"

#include "platform/wide_text_win.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

namespace vexor::cli {
namespace {

UINT gConsoleCodePage = 0;

void RestoreConsoleCodePage() {
    if (gConsoleCodePage != 0) SetConsoleOutputCP(gConsoleCodePage);
}

}  // namespace

// The C runtime gives a stream that had no handle at start no descriptor: NUL opened read-only
// takes the number, so every write fails.
void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
        const int placeholder = _open("NUL", _O_RDONLY | _O_NOINHERIT);
        if (placeholder < 0 || placeholder == fd) continue;
        _dup2(placeholder, fd);
        _close(placeholder);
    }
}

void PrepareConsoleOutput() {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
        !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
        return;  // a pipe or a file gets the UTF-8 bytes as they are
    }
    const UINT before = GetConsoleOutputCP();
    if (before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    gConsoleCodePage = before;
    std::atexit(RestoreConsoleCodePage);
}

std::FILE* OpenOutputFile(const std::string& path) {
    // "N": not inherited by programs this one starts.
    return _wfopen(WideOfUtf8(path).c_str(), L"wbN");
}

int WriteStandardOutput(std::string_view text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t rest = text.size() - done;
        const DWORD chunk = rest > static_cast<std::size_t>(INT_MAX) ? static_cast<DWORD>(INT_MAX) : static_cast<DWORD>(rest);
        DWORD wrote = 0;
        if (!WriteFile(output, text.data() + done, chunk, &wrote, nullptr)) {
            const DWORD error = GetLastError();
            return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? EPIPE : EIO;
        }
        if (wrote == 0) return EIO;
        done += wrote;
    }
    return 0;
}

// Windows tells of a pipe's reader gone on a write, or on a peek where the handle allows one: a
// broken pipe then. Where the peek cannot tell, the next line written does.
bool StandardOutputReaderGone() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(output) != FILE_TYPE_PIPE) return false;
    DWORD available = 0;
    return !PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

}  // namespace vexor::cli
