/*
 * Translates behaviours to text and back through one table, so both directions agree on the names.
 */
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

}  // namespace

std::string_view BehaviourName(Behaviour behaviour) {
    for (const auto& [value, name] : kBehaviourNames) {
        if (value == behaviour) return name;
    }
    // A value with no row in the table gets the name "normal" instead of an error.
    return "normal";
}

// The match is exact, so "Normal" with a capital gives nothing.
std::optional<Behaviour> ParseBehaviour(std::string_view name) {
    for (const auto& [value, known] : kBehaviourNames) {
        if (known == name) return value;
    }
    return std::nullopt;
}

}  // namespace vexor::sim
