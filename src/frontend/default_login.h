#pragma once

#include <string>

class QSettings;

namespace vexor {

struct DefaultLogin {
    std::string user = "admin";
    std::string password;
    // The settings file when it exists but could not be read: the login above is then the
    // fallback, which the front end says. Empty otherwise.
    std::string unreadableFile;
};

// The default login of a settings change from `settings`: keys DefaultLoginUser and
// DefaultLoginPassword; "admin" and empty when absent. Only ever read, afresh for every change.
DefaultLogin ReadDefaultLogin(const QSettings& settings);

// The same, read exactly as the window reads it: through QSettings of organisation "Vexor",
// application "Vexor Utility" (the user's ~/.config/Vexor/Vexor Utility.conf, then the
// system-wide files of XDG_CONFIG_DIRS).
DefaultLogin ReadDefaultLogin();

}  // namespace vexor
