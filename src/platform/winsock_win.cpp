#include "platform/winsock.h"

#include <winsock2.h>
#include <windows.h>

#include <cerrno>
#include <system_error>

namespace vexor {
namespace {

struct ErrorPair {
    int winsock;
    int posix;
};

// The errors a UDP socket and its bind can meet, and what Linux calls them.
constexpr ErrorPair kErrors[] = {
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL}, {WSAEADDRINUSE, EADDRINUSE},     {WSAEACCES, EACCES},
    {WSAEINVAL, EINVAL},               {WSAENETUNREACH, ENETUNREACH},   {WSAEHOSTUNREACH, EHOSTUNREACH},
    {WSAENETDOWN, ENETDOWN},           {WSAECONNREFUSED, ECONNREFUSED}, {WSAECONNRESET, ECONNRESET},
    {WSAEMSGSIZE, EMSGSIZE},           {WSAENOBUFS, ENOBUFS},           {WSAEWOULDBLOCK, EWOULDBLOCK},
    {WSAEAFNOSUPPORT, EAFNOSUPPORT},   {WSAEMFILE, EMFILE},             {WSAENOTSOCK, ENOTSOCK},
    {WSAEBADF, EBADF},                 {WSAEFAULT, EFAULT},             {WSAEINTR, EINTR},
    {WSAENETRESET, ENETRESET},         {WSAETIMEDOUT, ETIMEDOUT},       {WSAEHOSTDOWN, EHOSTUNREACH},
};

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

struct Startup {
    int error = 0;
    Startup() {
        WSADATA data{};
        const int result = WSAStartup(MAKEWORD(2, 2), &data);
        error = result == 0 ? 0 : ErrnoOfWinsock(result);
    }
};

const Startup& TheStartup() {
    static const Startup startup;
    return startup;
}

}  // namespace

bool WinsockReady() {
    return TheStartup().error == 0;
}

int WinsockStartError() {
    return TheStartup().error;
}

int ErrnoOfWinsock(int winsockError) {
    for (const auto& pair : kErrors) {
        if (pair.winsock == winsockError) return pair.posix;
    }
    return winsockError;
}

std::string WinsockErrorText(int code) {
    DWORD system = static_cast<DWORD>(code);
    for (const auto& pair : kErrors) {
        if (pair.posix == code) {
            system = static_cast<DWORD>(pair.winsock);
            break;
        }
    }
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, system,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8(text, static_cast<int>(length)) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    if (!message.empty()) return message;
    // The C library knows the classic errno values at least.
    message = std::generic_category().message(code);
    return message != "Unknown error" ? message : "error " + std::to_string(code);
}

}  // namespace vexor
