#include "default_credentials.h"

#include <cstdlib>
#include <fstream>

namespace vexor::cli {
namespace {

std::string SettingsPath() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + "/Vexor/Vexor Utility.conf";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/Vexor/Vexor Utility.conf";
}

std::string Trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The settings file is INI as the window's settings library writes it; a value may be
// quoted, with backslash escapes inside the quotes.
std::string Unquote(const std::string& value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

}  // namespace

Credentials ReadDefaultCredentials() {
    Credentials credentials;
    std::ifstream file(SettingsPath());
    std::string line;
    std::string section;
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        if (section != "[General]") continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Unquote(Trim(line.substr(equals + 1)));
        if (key == "DefaultLoginUser") credentials.user = value;
        if (key == "DefaultLoginPassword") credentials.password = value;
    }
    return credentials;
}

}  // namespace vexor::cli
