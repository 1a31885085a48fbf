#include "platform/winsock.h"

#include "platform/net_interfaces.h"
#include "platform/wide_text_win.h"

#include <winsock2.h>
#include <windows.h>

#include <cerrno>

namespace vexor {
namespace {

struct ErrorPair {
    int winsock;
    int posix;
    // Linux's words for it. Windows's own text for a Winsock error exists only where the system
    // has its message tables (not under Wine), and a message that reads the same on every system
    // is one an installer can look up.
    const char* text;
};

// The errors a UDP socket and its bind can meet, and what Linux calls them.
constexpr ErrorPair kErrors[] = {
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL, "Cannot assign requested address"},
    {WSAEADDRINUSE, EADDRINUSE, "Address already in use"},
    {WSAEACCES, EACCES, "Permission denied"},
    {WSAEINVAL, EINVAL, "Invalid argument"},
    {WSAENETUNREACH, ENETUNREACH, "Network is unreachable"},
    {WSAEHOSTUNREACH, EHOSTUNREACH, "No route to host"},
    {WSAENETDOWN, ENETDOWN, "Network is down"},
    {WSAECONNREFUSED, ECONNREFUSED, "Connection refused"},
    {WSAECONNRESET, ECONNRESET, "Connection reset by peer"},
    {WSAEMSGSIZE, EMSGSIZE, "Message too long"},
    {WSAENOBUFS, ENOBUFS, "No buffer space available"},
    {WSAEWOULDBLOCK, EWOULDBLOCK, "Resource temporarily unavailable"},
    {WSAEAFNOSUPPORT, EAFNOSUPPORT, "Address family not supported by protocol"},
    {WSAEMFILE, EMFILE, "Too many open files"},
    {WSAENOTSOCK, ENOTSOCK, "Socket operation on non-socket"},
    {WSAEBADF, EBADF, "Bad file descriptor"},
    {WSAEFAULT, EFAULT, "Bad address"},
    {WSAEINTR, EINTR, "Interrupted system call"},
    {WSAENETRESET, ENETRESET, "Network dropped connection on reset"},
    {WSAETIMEDOUT, ETIMEDOUT, "Connection timed out"},
    {WSAEHOSTDOWN, EHOSTUNREACH, "No route to host"},
};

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
    for (const auto& pair : kErrors) {
        if (pair.posix == code) return pair.text;
    }
    return SystemErrorText(static_cast<unsigned long>(code));
}

bool MayBindTo(Ipv4 address) {
    const bool loopback = (address.Host() >> 24) == 127u;
    return address.IsZero() || loopback || FindInterfaceOwning(address.ToString()).has_value();
}

}  // namespace vexor
