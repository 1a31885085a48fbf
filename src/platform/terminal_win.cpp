#include "platform/terminal.h"

#include "platform/udp_socket.h"
#include "platform/wide_text_win.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <iostream>

namespace vexor {

bool IsTerminal(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

namespace {

enum class LineEnd { Line, End, GaveUp };

bool StopIsSet(const StopSignal* giveUp) {
    return giveUp != nullptr && giveUp->IsSet();
}

// Puts the console input back as it was found, whichever way the read ends.
class ConsoleModeGuard {
public:
    ConsoleModeGuard(HANDLE input, DWORD saved) : input_(input), saved_(saved) {}
    ~ConsoleModeGuard() { SetConsoleMode(input_, saved_); }
    ConsoleModeGuard(const ConsoleModeGuard&) = delete;
    ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;

private:
    HANDLE input_;
    DWORD saved_;
};

// What is typed, shown as it is typed when echo is on: the console's own line editing is off, so
// that the wait can watch the give-up event too.
class ConsoleEcho {
public:
    explicit ConsoleEcho(bool on)
        : output_(on ? CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr)
                     : INVALID_HANDLE_VALUE) {}
    ~ConsoleEcho() {
        if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    }
    ConsoleEcho(const ConsoleEcho&) = delete;
    ConsoleEcho& operator=(const ConsoleEcho&) = delete;

    void Show(const wchar_t* text, DWORD count) const {
        if (output_ == INVALID_HANDLE_VALUE) return;
        DWORD wrote = 0;
        WriteConsoleW(output_, text, count, &wrote, nullptr);
    }

private:
    HANDLE output_;
};

// One line typed at the console, key by key. Ctrl-C stays the system's (processed input): it
// reaches the program's console handler, which sets the give-up signal.
LineEnd ReadConsoleLine(HANDLE input, bool echo, const StopSignal* giveUp, std::wstring& line) {
    DWORD saved = 0;
    GetConsoleMode(input, &saved);
    const ConsoleModeGuard restore(input, saved);
    SetConsoleMode(input, (saved | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    const ConsoleEcho shown(echo);
    HANDLE waits[2] = {input, giveUp != nullptr ? reinterpret_cast<HANDLE>(giveUp->WaitHandle()) : nullptr};
    const DWORD count = giveUp != nullptr ? 2 : 1;
    for (;;) {
        if (StopIsSet(giveUp)) return LineEnd::GaveUp;
        const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 + 1 || StopIsSet(giveUp)) return LineEnd::GaveUp;
        if (woke != WAIT_OBJECT_0) return LineEnd::End;
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(input, records, static_cast<DWORD>(std::size(records)), &got)) return LineEnd::End;
        for (DWORD i = 0; i < got; ++i) {
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            if (records[i].EventType != KEY_EVENT || !key.bKeyDown) continue;
            const wchar_t c = key.uChar.UnicodeChar;
            for (WORD repeat = 0; repeat < key.wRepeatCount; ++repeat) {
                if (c == L'\r' || c == L'\n') {
                    shown.Show(L"\r\n", 2);
                    return LineEnd::Line;
                }
                // Ctrl-Z on an empty line is the end of input, as Windows' own programs take it.
                if (c == 0x1A && line.empty()) return LineEnd::End;
                if (c == L'\b') {
                    if (line.empty()) continue;
                    // A character outside the BMP is two units.
                    const bool pair = line.size() >= 2 && IS_LOW_SURROGATE(line.back()) &&
                                      IS_HIGH_SURROGATE(line[line.size() - 2]);
                    line.resize(line.size() - (pair ? 2 : 1));
                    shown.Show(L"\b \b", 3);
                    continue;
                }
                if (c == 0 || (c < 0x20 && c != L'\t')) continue;
                line.push_back(c);
                shown.Show(&c, 1);
            }
        }
    }
}

// From a pipe or a file, one byte at a time: nothing beyond the line is taken from it. A pipe
// cannot be waited on together with the give-up event, so it is looked at between short waits
// on that event. Where it cannot be looked at (Wine's pipes say "not supported"), the read
// waits for the byte, and the give-up is seen between bytes only.
LineEnd ReadStreamLine(HANDLE input, const StopSignal* giveUp, std::string& line) {
    bool peek = GetFileType(input) == FILE_TYPE_PIPE;
    for (;;) {
        if (StopIsSet(giveUp)) return LineEnd::GaveUp;
        if (peek) {
            DWORD available = 0;
            if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
                if (GetLastError() == ERROR_BROKEN_PIPE) return LineEnd::End;
                peek = false;
                continue;
            }
            if (available == 0) {
                if (giveUp != nullptr) {
                    if (WaitForSingleObject(reinterpret_cast<HANDLE>(giveUp->WaitHandle()), 20) == WAIT_OBJECT_0) {
                        return LineEnd::GaveUp;
                    }
                } else {
                    Sleep(20);
                }
                continue;
            }
        }
        char byte = 0;
        DWORD read = 0;
        if (!ReadFile(input, &byte, 1, &read, nullptr) || read == 0) return LineEnd::End;
        if (byte == '\n') return LineEnd::Line;
        line += byte;
    }
}

}  // namespace

std::optional<std::string> ReadInputLine(bool echo, const StopSignal* giveUp) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr) return std::nullopt;
    DWORD mode = 0;
    const bool console = GetConsoleMode(input, &mode) != 0;
    std::string line;
    line.reserve(256);  // a password's bytes are not left behind in buffers that growing frees
    LineEnd last = LineEnd::End;
    if (console) {
        std::wstring typed;
        typed.reserve(256);
        last = ReadConsoleLine(input, echo, giveUp, typed);
        line = Utf8OfWide(typed);
        SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
        // The typed line end was not shown, or the user gave up in the middle of the line.
        if (!echo || last == LineEnd::GaveUp) std::cerr << '\n' << std::flush;
    } else {
        last = ReadStreamLine(input, giveUp, line);
    }
    if (last == LineEnd::GaveUp || (last == LineEnd::End && line.empty())) {
        SecureZeroMemory(line.data(), line.size());
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool OpenUrlInBrowser(const std::string& url) {
    // Only web addresses: the shell would start a program named by anything else.
    if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
    const std::wstring wide = WideOfUtf8(url);
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr,
                                                                SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace vexor
