#pragma once

// Windows only: what the Winsock forms of the platform layer share.

#include "platform/ipv4.h"

#include <string>

namespace vexor {

// Whether a socket of this machine may be bound to `address`: any address, one of 127/8, or one
// an interface holds. Windows refuses a bind to any other; Wine lets it pass and the socket then
// sends from an address that is not ours. Asked before the bind, both answer the same.
bool MayBindTo(Ipv4 address);

// Starts Winsock once for the process (never cleaned up: sockets live until the process ends);
// false when it cannot start, with the reason in WSAGetLastError's place as an errno value.
bool WinsockReady();
int WinsockStartError();

// The errno value that means what a Winsock error means, so that the portable layers above
// compare and word it as they do on Linux; an error with no counterpart passes unchanged.
int ErrnoOfWinsock(int winsockError);

// The wording of an error as ErrnoOfWinsock gives it: Linux's words for the errors a socket
// meets, the system's own text for any other Windows error code.
std::string WinsockErrorText(int code);

}  // namespace vexor
