/*
 * Reads a line from standard input, with terminal echo off on request, and hands a URL to a
 * browser program, waiting for its exit.
 */
#include "platform/terminal.h"

#include <cstdlib>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vexor {

bool IsTerminal(int fd) {
    return isatty(fd) == 1;
}

std::optional<std::string> ReadInputLine(bool echo) {
    termios saved{};
    // Echo is changed only once the old settings were read, so that there is something to put
    // back.
    const bool hide = !echo && IsTerminal(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter was not echoed either; standard error keeps this line break out of redirected
        // output.
        std::cerr << '\n';
    }
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool OpenUrlInBrowser(const std::string& url) {
    const char* browser = std::getenv("BROWSER");
    const std::string program = (browser != nullptr && *browser != '\0') ? browser : "xdg-open";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return false;
    // The wait also reaps the child; a nonzero exit or death by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vexor
