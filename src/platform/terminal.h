#pragma once

#include <optional>
#include <string>

namespace vexor {

class StopSignal;

bool IsTerminal(int fd);

// Reads one line from standard input without its line end; nullopt at end of input.
// With echo off (a password), the terminal does not show what is typed. When `giveUp` is
// given, the read gives up (nullopt) as soon as that signal is set. The terminal
// is left as it was found, whichever way the read ends.
std::optional<std::string> ReadInputLine(bool echo = true, const StopSignal* giveUp = nullptr);

// Opens a URL in the user's browser: $BROWSER when set, else xdg-open. The URL is
// passed as one argument, never through a shell. False when no browser could start.
bool OpenUrlInBrowser(const std::string& url);

}  // namespace vexor
