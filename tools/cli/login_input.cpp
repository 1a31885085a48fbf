/*
 * Gathers the credentials for a login from the saved default, the command line, standard input or
 * a terminal prompt. ReadLoginInput builds the first set, checks that it converts and fits, and
 * records whether a prompt is allowed; PromptCredentials then asks for one further set per call.
 * Both return nothing when the input ends or the stop signal cuts a read short, and the line
 * holding a password is wiped once copied into the credentials.
 */
#include "login_input.h"

#include "config/requests.h"
#include "frontend/default_login.h"
#include "platform/terminal.h"
#include "platform/wire_text.h"

#include <iostream>
#include <unistd.h>

namespace vexor::cli {
namespace {

// Longer credentials than any recorder takes are refused before the search; the exact
// limit of the recorder's protocol version is checked again before its login.
bool CredentialsFitAnyRecorder(const vexor::Credentials& credentials, const std::string& charset) {
    auto user = ToWireText(credentials.user, charset);
    auto password = ToWireText(credentials.password, charset);
    const bool convertible = user && password;
    // The short circuit matters: text the charset cannot express leaves an empty optional, which
    // must not be dereferenced.
    const RequestError error = convertible ? CheckCredentials(*user, *password, 3) : RequestError::NotConvertible;
    // The converted copies are wiped before either return, so a refusal leaves none behind either.
    if (user) WipeText(*user);
    if (password) WipeText(*password);
    if (error == RequestError::None) return true;
    std::cerr << "vexor-cli: " << RequestErrorText(error) << "\n";
    return false;
}

bool GaveUp(const StopSignal* giveUp) {
    return giveUp != nullptr && giveUp->IsSet();
}

}  // namespace

std::optional<LoginInput> ReadLoginInput(const std::optional<std::string>& user, bool passwordStdin,
                                         const std::string& charset, const StopSignal* giveUp) {
    LoginInput input;
    {
        // The inner block ends the life of this copy of the saved login before the read below,
        // which may wait for input.
        const DefaultLogin defaults = ReadDefaultLogin();
        if (!defaults.unreadableFile.empty()) {
            std::cerr << "vexor-cli: cannot read the settings file " << defaults.unreadableFile
                      << "; the default login is taken as user admin with an empty password\n";
        }
        input.first = vexor::Credentials(user ? *user : defaults.user, defaults.password);
    }
    if (passwordStdin) {
        auto password = ReadInputLine(true, giveUp);
        // A stop signal is the caller's to report.
        if (!password && GaveUp(giveUp)) return std::nullopt;
        // An empty line is refused like a missing one, although a saved default password may be
        // empty.
        if (!password || password->empty()) {
            std::cerr << "vexor-cli: --password-stdin read no password\n";
            return std::nullopt;
        }
        input.first.password = *password;
        WipeText(*password);
    }
    if (!CredentialsFitAnyRecorder(input.first, charset)) return std::nullopt;
    input.mayPrompt = !passwordStdin && IsTerminal(STDIN_FILENO);
    input.fixedUser = user;
    return input;
}

std::optional<vexor::Credentials> PromptCredentials(int attempt, const std::optional<std::string>& fixedUser,
                                                    const StopSignal* giveUp) {
    std::cerr << (attempt == 1 ? "Please input your username and password." : "Invalid Username/Password Combination.")
              << "\n";
    std::string user;
    if (fixedUser) {
        user = *fixedUser;
    } else {
        std::cerr << "User name (empty to give up): " << std::flush;
        auto typed = ReadInputLine(true, giveUp);
        if (!typed || typed->empty()) return std::nullopt;
        user = *typed;
    }
    std::cerr << "Password for " << user << ": " << std::flush;
    auto password = ReadInputLine(false, giveUp);
    // Only a failed read gives up here; an empty password is a valid answer, unlike an empty user
    // name.
    if (!password) return std::nullopt;
    vexor::Credentials credentials(user, *password);
    WipeText(*password);
    return credentials;
}

}  // namespace vexor::cli
