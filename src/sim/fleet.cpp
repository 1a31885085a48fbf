/*
 * Builds lists of simulated recorders from JSON text or a file, from a count, or from a fixed
 * demonstration set, and writes such a list back as JSON. The builders start from the same default
 * device, which depends only on its position in the list, and then change some fields. When JSON
 * is read, a FleetReader lays one object's keys over that default, and the first failure ends the
 * whole read with a message naming the device. The caller's list is replaced only when the entire
 * text was accepted.
 */
#include "sim/fleet.h"

#include "config/crypto.h"
#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace vexor::sim {

namespace {

using nlohmann::json;

// The user name travels as base64 in a 64-character field.
constexpr std::size_t kMaxUserBytes = 48;

// One named combination of two raw description bytes. Reading turns a name into the pair and
// FleetToJson looks the pair up to find the name, so no two entries may share both values.
struct Mode {
    const char* name;
    std::uint8_t linkFlags;
    std::uint8_t dhcp;
};
constexpr Mode kModes[] = {{"static", 0, 0}, {"dhcp", 0, 1}, {"pppoe", 1, 0}, {"none", 0, 2}};

Ipv4Bytes Quad(int a, int b, int c, int d) {
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
            static_cast<std::uint8_t>(d)};
}

// Device i of a fleet when nothing else is said: its own MAC and its own address,
// 200 hosts to a /24, in 192.168.0.0/16 first and 10.0.0.0/8 after that.
SimDevice DefaultDevice(int i) {
    SimDevice device;
    // Counting from 1 makes device 0 end in 00:00:01. For i = 299, k is 300 and the MAC ends in
    // 00:01:2c.
    const unsigned k = static_cast<unsigned>(i) + 1;
    device.name = "Recorder-" + std::to_string(k);
    device.model = "VXR-404K";
    device.mac = {0x02,
                  0x4e,
                  0x7a,
                  static_cast<std::uint8_t>(k >> 16),
                  static_cast<std::uint8_t>(k >> 8),
                  static_cast<std::uint8_t>(k)};
    // Hosts run from 10 to 209, which keeps them clear of the gateway at .1. Device 250 falls in
    // subnet 1 as host 60 and gets 192.168.2.60.
    const int subnet = i / 200;
    const int host = 10 + i % 200;
    if (subnet < 254) {
        device.ip = Quad(192, 168, 1 + subnet, host);
        device.gateway = Quad(192, 168, 1 + subnet, 1);
    } else {
        const int rest = subnet - 254;
        device.ip = Quad(10, (rest >> 8) & 0xFF, rest & 0xFF, host);
        device.gateway = Quad(10, (rest >> 8) & 0xFF, rest & 0xFF, 1);
    }
    device.netmask = Quad(255, 255, 255, 0);
    return device;
}

// Reads one array element over a device already filled with defaults. It keeps references to the
// element and to the caller's error string, so both must outlive it. The readers share a
// convention: a missing key returns true and leaves the device's value alone, while a bad value
// goes through Fail and returns false.
class FleetReader {
public:
    FleetReader(const json& item, std::size_t index, std::string& error)
        : item_(item), where_("fleet[" + std::to_string(index) + "]"), error_(error) {}

    // The chain of readers stops at the first failure, and fields read before it stay changed, so
    // the caller must discard the device when this returns false.
    bool Read(SimDevice& device) {
        static const std::initializer_list<const char*> kKeys = {
            "name",     "model",     "mac",       "ip",       "netmask", "gateway",         "extra1",
            "extra2",   "mode",      "linkFlags", "dhcpByte", "webPort", "protocolVersion", "user",
            "password", "behaviour", "clockSkew", "broadcast"};
        if (!item_.is_object()) return Fail("", "must be an object");
        // Unknown keys are refused so that a misspelt one, such as "web_port", does not quietly
        // leave the default in place. A key added to the chain below must be added to kKeys too.
        for (const auto& [key, value] : item_.items()) {
            bool known = false;
            for (const char* k : kKeys) known = known || key == k;
            if (!known) return Fail("", "unknown key \"" + key + "\"");
        }
        return Text("name", info::kDeviceNameSize, device.name) && Text("model", info::kModelNameSize, device.model) &&
               Mac(device.mac) && Address("ip", device.ip) && Address("netmask", device.netmask) &&
               Address("gateway", device.gateway) && Address("extra1", device.extra1) &&
               Address("extra2", device.extra2) && AddressMode(device) && Port(device.webPort) &&
               Version(device.protocolVersion) && Text("user", kMaxUserBytes, device.user) &&
               Text("password", kMaxKeyPasswordBytes, device.password) && Behave(device.behaviour) &&
               Skew(device.clockSkewSeconds) && Flag("broadcast", device.answerByBroadcast);
    }

private:
    // The constant false lets callers fail in a single return statement. Index 2 with key "ip"
    // starts the message with "fleet[2].ip: "; an empty key, used for the object as a whole, drops
    // the dot.
    bool Fail(const std::string& key, const std::string& message) {
        error_ = where_ + (key.empty() ? "" : "." + key) + ": " + message;
        return false;
    }

    // The pointer refers into the JSON document and is good only while that lives. A key holding
    // null is found, not missing, so the type checks of the readers refuse it.
    const json* Find(const char* key) const {
        const auto found = item_.find(key);
        return found == item_.end() ? nullptr : &*found;
    }

    bool String(const char* key, std::string& out) {
        const json* value = Find(key);
        if (value == nullptr) return true;
        if (!value->is_string()) return Fail(key, "must be a string");
        out = value->get<std::string>();
        return true;
    }

    // Presence is reported apart from success because 0 can be a legal value; callers use out only
    // when present is true. A literal such as 80.0 is a float to the JSON library and is refused.
    // The upper limit must not be negative, since it is also compared as unsigned.
    bool Integer(const char* key, long long low, long long high, long long& out, bool& present) {
        const json* value = Find(key);
        present = value != nullptr;
        if (!present) return true;
        if (!value->is_number_integer()) return Fail(key, "must be a whole number");
        // Unsigned values beyond the signed range are out of every range used here.
        if (value->is_number_unsigned() && value->get<unsigned long long>() > static_cast<unsigned long long>(high)) {
            return Fail(key, "must be from " + std::to_string(low) + " to " + std::to_string(high));
        }
        // The unsigned test above has to come first: 18446744073709551615 would convert to -1 here
        // and pass as a clockSkew.
        out = value->get<long long>();
        if (out < low || out > high) {
            return Fail(key, "must be from " + std::to_string(low) + " to " + std::to_string(high));
        }
        return true;
    }

    // Starts from the current value, so a missing key puts the default through the same length
    // test. The limit counts bytes, not characters; 48 user bytes give exactly 64 base64
    // characters.
    bool Text(const char* key, std::size_t maxBytes, std::string& out) {
        std::string text = out;
        if (!String(key, text)) return false;
        if (text.size() > maxBytes) return Fail(key, "at most " + std::to_string(maxBytes) + " bytes");
        out = std::move(text);
        return true;
    }

    bool Mac(MacBytes& out) {
        std::string text;
        if (!String("mac", text)) return false;
        // A missing key and an empty string both leave text empty, so presence is asked
        // separately: the first keeps the default, the second is refused below.
        if (Find("mac") == nullptr) return true;
        // The fleet files write the one form the recorders print: colons, no other separator.
        const auto mac = text.find('-') == std::string::npos ? ParseMac(text) : std::nullopt;
        if (!mac || text.size() != 17)
            return Fail("mac", "\"" + text + "\" is not six hex pairs like 02:4e:7a:00:00:01");
        out = *mac;
        return true;
    }

    bool Address(const char* key, Ipv4Bytes& out) {
        std::string text;
        if (!String(key, text)) return false;
        if (Find(key) == nullptr) return true;
        const auto address = Ipv4::Parse(text);
        if (!address) return Fail(key, "\"" + text + "\" is not a dotted IPv4 address");
        out = address->Bytes();
        return true;
    }

    // The name sets both bytes first and the raw keys are applied after it, so they win: mode
    // "pppoe" with dhcpByte 1 gives linkFlags 1 and dhcp 1, a pair that no name covers.
    bool AddressMode(SimDevice& device) {
        std::string text;
        if (!String("mode", text)) return false;
        if (Find("mode") != nullptr) {
            const Mode* mode = nullptr;
            for (const Mode& m : kModes) {
                if (text == m.name) mode = &m;
            }
            if (mode == nullptr) return Fail("mode", "\"" + text + "\" is not static, dhcp, pppoe or none");
            device.linkFlags = mode->linkFlags;
            device.dhcp = mode->dhcp;
        }
        long long value = 0;
        bool present = false;
        if (!Integer("linkFlags", 0, 255, value, present)) return false;
        if (present) device.linkFlags = static_cast<std::uint8_t>(value);
        if (!Integer("dhcpByte", 0, 255, value, present)) return false;
        if (present) device.dhcp = static_cast<std::uint8_t>(value);
        return true;
    }

    bool Port(std::uint16_t& out) {
        long long value = 0;
        bool present = false;
        // 0 stands for a recorder that reports no web port, which real ones do.
        if (!Integer("webPort", 0, 65535, value, present)) return false;
        if (present) out = static_cast<std::uint16_t>(value);
        return true;
    }

    bool Version(int& out) {
        long long value = 0;
        bool present = false;
        if (!Integer("protocolVersion", 0, 3, value, present)) return false;
        if (!present) return true;
        if (value == 2) return Fail("protocolVersion", "must be 1, 3, or 0 for both");
        out = static_cast<int>(value);
        return true;
    }

    bool Behave(Behaviour& out) {
        std::string text;
        if (!String("behaviour", text)) return false;
        if (Find("behaviour") == nullptr) return true;
        const auto behaviour = ParseBehaviour(text);
        if (!behaviour) {
            return Fail("behaviour", "\"" + text +
                                         "\" is not one of normal, silent, refuse, yesno, late, wrong-opcode, "
                                         "duplicate, garbage");
        }
        out = *behaviour;
        return true;
    }

    bool Skew(int& out) {
        long long value = 0;
        bool present = false;
        // The limits are those of int, so the narrowing below cannot change the value.
        if (!Integer("clockSkew", INT_MIN, INT_MAX, value, present)) return false;
        if (present) out = static_cast<int>(value);
        return true;
    }

    bool Flag(const char* key, bool& out) {
        const json* value = Find(key);
        if (value == nullptr) return true;
        if (!value->is_boolean()) return Fail(key, "must be true or false");
        out = value->get<bool>();
        return true;
    }

    const json& item_;
    std::string where_;
    std::string& error_;
};

}  // namespace

// An empty array is a valid fleet of no devices. Defaults follow the position in the array, so an
// object inserted at the front shifts the default name, MAC and address of those after it.
bool ParseFleet(const std::string& jsonText, std::vector<SimDevice>& out, std::string& error) {
    json document;
    try {
        document = json::parse(jsonText);
    } catch (const json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
    if (!document.is_array()) {
        error = "a fleet is a JSON array of device objects";
        return false;
    }
    std::vector<SimDevice> fleet;
    for (std::size_t i = 0; i < document.size(); ++i) {
        SimDevice device = DefaultDevice(static_cast<int>(i));
        if (!FleetReader(document[i], i, error).Read(device)) return false;
        fleet.push_back(std::move(device));
    }
    out = std::move(fleet);
    return true;
}

bool LoadFleet(const std::string& jsonPath, std::vector<SimDevice>& out, std::string& error) {
    std::ifstream file(jsonPath, std::ios::binary);
    if (!file) {
        error = "cannot read " + jsonPath + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParseFleet(text.str(), out, error)) {
        // Puts the path in front of the parser's message, as in "demo.json: fleet[0].mac: ...".
        error = jsonPath + ": " + error;
        return false;
    }
    return true;
}

// The model repeats every three devices and the version every two, so six devices cover all pairs:
// index 0 is a VXR-404K of version 1, index 3 the same model with version 3.
std::vector<SimDevice> GenerateFleet(int n) {
    std::vector<SimDevice> fleet;
    if (n <= 0) return fleet;
    fleet.reserve(static_cast<std::size_t>(n));
    static const char* const kModels[] = {"VXR-404K", "VXR-808K", "VXR-1616"};
    for (int i = 0; i < n; ++i) {
        SimDevice device = DefaultDevice(i);
        device.model = kModels[i % 3];
        device.protocolVersion = i % 2 == 0 ? 1 : 3;
        fleet.push_back(std::move(device));
    }
    return fleet;
}

std::vector<SimDevice> DemoFleet() {
    // The index decides MAC and address, so each device needs its own: index 4 gets a MAC ending
    // in 05 and 192.168.1.14.
    auto make = [](int i, const char* name, const char* model, int version) {
        SimDevice device = DefaultDevice(i);
        device.name = name;
        device.model = model;
        device.protocolVersion = version;
        device.extra1 = Quad(192, 168, 1, 1);
        device.extra2 = Quad(8, 8, 8, 8);
        return device;
    };
    std::vector<SimDevice> fleet;

    fleet.push_back(make(0, "Front door", "VXR-404K", 1));

    SimDevice warehouse = make(1, "Warehouse", "VXR-808K", 3);
    warehouse.dhcp = 1;
    fleet.push_back(warehouse);

    // Login with the window's default (empty) password is refused; "1234" works.
    SimDevice parking = make(2, "Parking", "VXR-1616", 3);
    parking.linkFlags = 1;
    parking.password = "1234";
    parking.webPort = 8080;
    fleet.push_back(parking);

    // Answers both probes: the second record of the same MAC is a duplicate.
    SimDevice lobby = make(3, "Lobby", "VXR-404K", kBothVersions);
    lobby.clockSkewSeconds = -3600;
    fleet.push_back(lobby);

    // Not a VXR model, so the window does not list it.
    fleet.push_back(make(4, "Corridor camera", "CAM-100", 1));

    SimDevice yard = make(5, "Yard", "VXR-808K", 3);
    yard.dhcp = 2;
    yard.clockSkewSeconds = 90;
    fleet.push_back(yard);
    return fleet;
}

std::string FleetToJson(const std::vector<SimDevice>& fleet) {
    // Insertion order keeps the keys in the order a person reads them.
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    for (const SimDevice& device : fleet) {
        nlohmann::ordered_json item = {
            {"name", device.name},
            {"model", device.model},
            {"mac", FormatMac(device.mac.data())},
            {"ip", Ipv4::FromBytes(device.ip.data()).ToString()},
            {"netmask", Ipv4::FromBytes(device.netmask.data()).ToString()},
            {"gateway", Ipv4::FromBytes(device.gateway.data()).ToString()},
            {"extra1", Ipv4::FromBytes(device.extra1.data()).ToString()},
            {"extra2", Ipv4::FromBytes(device.extra2.data()).ToString()},
            {"webPort", device.webPort},
            {"protocolVersion", device.protocolVersion},
            {"user", device.user},
            {"password", device.password},
            {"behaviour", std::string(BehaviourName(device.behaviour))},
            {"clockSkew", device.clockSkewSeconds},
            {"broadcast", device.answerByBroadcast},
        };
        // A pair with a name is written as mode and any other as the two raw bytes, so that
        // AddressMode reads the same values back: 0 and 2 become "none", while 1 and 1 have no
        // name.
        const Mode* mode = nullptr;
        for (const Mode& m : kModes) {
            if (m.linkFlags == device.linkFlags && m.dhcp == device.dhcp) mode = &m;
        }
        if (mode != nullptr) {
            item["mode"] = mode->name;
        } else {
            item["linkFlags"] = device.linkFlags;
            item["dhcpByte"] = device.dhcp;
        }
        document.push_back(std::move(item));
    }
    // Names are bytes; the rare one that is not UTF-8 must not stop the dump.
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace vexor::sim
