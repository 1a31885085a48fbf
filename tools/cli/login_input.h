#pragma once

#include "platform/udp_socket.h"
#include "workflow/settings_change.h"

#include <optional>
#include <string>

namespace vexor::cli {

// The first login of a settings change and whether the user may be asked for another.
struct LoginInput {
    vexor::Credentials first;
    bool mayPrompt = false;                // standard input is a terminal and holds no password
    std::optional<std::string> fixedUser;  // --user: the prompt asks for the password only
};

// The saved default login, its user replaced by `user` when given and its password by the first
// line of standard input with `passwordStdin`. Prints the reason and returns nothing when the
// input is unusable (no password read, too long for any recorder): exit 2, nothing sent.
// The read of standard input gives up when `giveUp` is set (a stop signal).
std::optional<LoginInput> ReadLoginInput(const std::optional<std::string>& user, bool passwordStdin,
                                         const std::string& charset, const StopSignal* giveUp = nullptr);

// Asks at the terminal after a refused login; `attempt` 1 is the first question. Nothing when
// the user gives up (an empty user name or the end of input) or `giveUp` is set.
std::optional<vexor::Credentials> PromptCredentials(int attempt, const std::optional<std::string>& fixedUser,
                                                    const StopSignal* giveUp = nullptr);

}  // namespace vexor::cli
