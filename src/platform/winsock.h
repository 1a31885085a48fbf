#pragma once

// Windows only: what the Winsock forms of the platform layer share.

#include <string>

namespace vexor {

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
