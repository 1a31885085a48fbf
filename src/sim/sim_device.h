#pragma once

#include "discovery/packet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexor::sim {

// Faults a simulated recorder can show on request. Discovery is answered in every
// case; the behaviour shapes the answers to login and set-network requests.
enum class Behaviour {
    Normal,            // checks the credentials and answers status 0 or 1
    Silent,            // never answers a request
    Refuse,            // accepts a good login but refuses every set-network with status 1
    YesNo,             // answers every request with the five bytes "yesno"
    Late,              // answers correctly, but only after the late delay (3.5 s by default)
    WrongOpcode,       // answers with opcode 0x00A1 and status 0, which is no answer at all
    Duplicate,         // sends every discovery reply and every answer twice
    Garbage,           // surrounds every reply and answer with random-length junk datagrams
    SilentOnSettings,  // answers a login as normal but never a set-network, and keeps its settings
    // Answers no discovery until another device of the fleet took new settings: a recorder that
    // was switched on while a change settled, and so was never seen by the search before it.
    Latecomer,
};

std::string_view BehaviourName(Behaviour behaviour);
std::optional<Behaviour> ParseBehaviour(std::string_view name);

// A protocolVersion of 0 answers both probes, so one device shows up twice in a search.
inline constexpr int kBothVersions = 0;

struct SimDevice {
    std::string name;
    std::string model;
    MacBytes mac{};
    Ipv4Bytes ip{};
    Ipv4Bytes netmask{};
    Ipv4Bytes gateway{};
    Ipv4Bytes extra1{};
    Ipv4Bytes extra2{};
    std::uint16_t webPort = 80;
    std::uint8_t linkFlags = 0;  // bit 0: PPPoE
    std::uint8_t dhcp = 0;       // 0 static, 1 DHCP, any other value: no address mode
    int protocolVersion = 1;     // 1, 3 or kBothVersions
    std::string user = "admin";
    std::string password;
    Behaviour behaviour = Behaviour::Normal;
    int clockSkewSeconds = 0;
    bool answerByBroadcast = false;  // stands for a device in a foreign subnet

    bool SpeaksVersion(int version) const { return protocolVersion == kBothVersions || protocolVersion == version; }
};

}  // namespace vexor::sim
