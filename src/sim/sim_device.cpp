#include "sim/sim_device.h"

#include <array>
#include <utility>

namespace vexor::sim {

namespace {
constexpr std::array<std::pair<Behaviour, std::string_view>, 10> kBehaviourNames{{
    {Behaviour::Normal, "normal"},
    {Behaviour::Silent, "silent"},
    {Behaviour::Refuse, "refuse"},
    {Behaviour::YesNo, "yesno"},
    {Behaviour::Late, "late"},
    {Behaviour::WrongOpcode, "wrong-opcode"},
    {Behaviour::Duplicate, "duplicate"},
    {Behaviour::Garbage, "garbage"},
    {Behaviour::SilentOnSettings, "silent-settings"},
    {Behaviour::Latecomer, "latecomer"},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string_view BehaviourName(Behaviour behaviour) {
    for (const auto& [value, name] : kBehaviourNames) {
        if (value == behaviour) return name;
    }
    return "normal";
}

std::optional<Behaviour> ParseBehaviour(std::string_view name) {
    for (const auto& [value, known] : kBehaviourNames) {
        if (known == name) return value;
    }
    return std::nullopt;
}

bool ParseMacAddress(std::string_view text, MacBytes& out) {
    // Exactly "xx:xx:xx:xx:xx:xx".
    if (text.size() != 17) return false;
    MacBytes mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = HexDigit(text[3 * i]);
        const int low = HexDigit(text[3 * i + 1]);
        if (high < 0 || low < 0) return false;
        if (i < 5 && text[3 * i + 2] != ':') return false;
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    out = mac;
    return true;
}

}  // namespace vexor::sim
