#pragma once

#include <optional>
#include <string>

namespace vexor {

bool IsTerminal(int fd);

// Reads one line from standard input without its line end; nullopt at end of input.
// With echo off (a password), the terminal does not show what is typed. When `giveUpFd` is
// given, the read gives up (nullopt) as soon as that descriptor becomes readable. The terminal
// is left as it was found, whichever way the read ends.
std::optional<std::string> ReadInputLine(bool echo = true, int giveUpFd = -1);

// Opens a URL in the user's browser: $BROWSER when set, else xdg-open. The URL is
// passed as one argument, never through a shell. False when no browser could start.
bool OpenUrlInBrowser(const std::string& url);

}  // namespace vexor
