#pragma once

#include <string>

namespace vexor::cli {

struct Credentials {
    std::string user = "admin";
    std::string password;
};

// The default login of a settings change, from the same user settings file that the
// window reads (~/.config/Vexor/Vexor Utility.conf, keys DefaultLoginUser and
// DefaultLoginPassword); "admin" and empty when absent. Only ever read.
Credentials ReadDefaultCredentials();

}  // namespace vexor::cli
