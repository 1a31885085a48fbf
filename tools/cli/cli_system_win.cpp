#include "cli_system.h"

#include "platform/wide_text_win.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <mutex>
#include <streambuf>

namespace vexor::cli {
namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Bytes of UTF-8 text shown in a console as UTF-16: a console takes bytes in its output code page
// only, which Wine's ignores, and a program's own change of it outlives the program. A character
// cut between two writes waits for its end.
class ConsoleText {
public:
    explicit ConsoleText(HANDLE console) : console_(console) {}

    bool Write(const char* text, std::size_t count) {
        std::lock_guard guard(lock_);
        pending_.append(text, count);
        const std::size_t whole = WholePrefix(pending_);
        const std::wstring wide = WideOfUtf8(pending_.substr(0, whole));
        pending_.erase(0, whole);
        for (std::size_t done = 0; done < wide.size();) {
            const std::size_t rest = wide.size() - done;
            const DWORD chunk = rest > 4096 ? 4096 : static_cast<DWORD>(rest);
            DWORD wrote = 0;
            if (!WriteConsoleW(console_, wide.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
                errno = EIO;
                return false;
            }
            done += wrote;
        }
        return true;
    }

private:
    // The text up to a last character whose bytes have not all come.
    static std::size_t WholePrefix(const std::string& text) {
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto byte = static_cast<unsigned char>(text[text.size() - back]);
            if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? text.size() - back : text.size();
        }
        return text.size();
    }

    HANDLE console_;
    std::mutex lock_;
    std::string pending_;
};

class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : text_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        return text_.Write(&one, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return text_.Write(text, static_cast<std::size_t>(count)) ? count : 0;
    }

private:
    ConsoleText text_;
};

// Set once at start; never destroyed, as the standard streams write until the very end.
ConsoleText* gConsoleOutput = nullptr;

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
    // The same bytes as on every other system: a JSON or CSV output, or a log of the messages,
    // compares equal wherever it was made, and the watch's own writes already have no "\r".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(output)) gConsoleOutput = new ConsoleText(output);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(error)) std::cerr.rdbuf(new ConsoleBuffer(error));
}

bool PutStandardOutput(const char* text, std::size_t count) {
    if (gConsoleOutput != nullptr) return gConsoleOutput->Write(text, count);
    return std::fwrite(text, 1, count, stdout) == count;
}

std::FILE* OpenOutputFile(const std::string& path) {
    // "N": not inherited by programs this one starts.
    return _wfopen(WideOfUtf8(path).c_str(), L"wbN");
}

int WriteStandardOutput(std::string_view text) {
    if (gConsoleOutput != nullptr) return gConsoleOutput->Write(text.data(), text.size()) ? 0 : EIO;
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

// Windows sends no signal for it: the write fails with a broken pipe.
void IgnoreBrokenPipeSignal() {}

// Windows tells of a pipe's reader gone on a write, or on a peek where the handle allows one: a
// broken pipe then. Where the peek cannot tell, the next line written does.
bool StandardOutputReaderGone() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(output) != FILE_TYPE_PIPE) return false;
    DWORD available = 0;
    return !PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
}

}  // namespace vexor::cli
