#pragma once

#include <string>

namespace vexor::cli {

struct Credentials {
    std::string user = "admin";
    std::string password;
};

// The default login of a settings change, read exactly as the window reads it: through
// QSettings of organisation "Vexor", application "Vexor Utility" (the user's
// ~/.config/Vexor/Vexor Utility.conf, then the system-wide files of XDG_CONFIG_DIRS),
// keys DefaultLoginUser and DefaultLoginPassword; "admin" and empty when absent.
// Only ever read.
Credentials ReadDefaultCredentials();

}  // namespace vexor::cli
