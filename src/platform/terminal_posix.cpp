#include "platform/terminal.h"

#include "platform/udp_socket.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <poll.h>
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

namespace {

enum class ByteRead { Byte, End, GaveUp };

// One byte at a time straight from the descriptor: nothing beyond the line is taken from a
// pipe, and no buffer hides a byte from the wait for the give-up descriptor, which is looked
// at first.
ByteRead ReadByte(const StopSignal* giveUp, char& byte) {
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0},
                           {giveUp != nullptr ? static_cast<int>(giveUp->WaitHandle()) : -1, POLLIN, 0}};
        const nfds_t count = giveUp != nullptr ? 2 : 1;
        if (poll(waits, count, -1) < 0) {
            if (errno == EINTR) continue;
            return ByteRead::End;
        }
        if (count == 2 && waits[1].revents != 0) return ByteRead::GaveUp;
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return ByteRead::Byte;
        // A descriptor left non-blocking by whoever started us: wait again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        return ByteRead::End;
    }
}

}  // namespace

std::optional<std::string> ReadInputLine(bool echo, const StopSignal* giveUp) {
    const bool terminal = IsTerminal(STDIN_FILENO);
    termios saved{};
    const bool hide = !echo && terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    line.reserve(256);  // a password's bytes are not left behind in buffers that growing frees
    ByteRead last = ByteRead::End;
    char byte = 0;
    while ((last = ReadByte(giveUp, byte)) == ByteRead::Byte && byte != '\n') line += byte;
    if (hide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The typed line end was not shown, or the user gave up in the middle of the line.
    if (hide || (terminal && last == ByteRead::GaveUp)) std::cerr << '\n' << std::flush;
    if (last == ByteRead::GaveUp || (last == ByteRead::End && line.empty())) return std::nullopt;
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vexor
