#pragma once

#include "discovery/packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexor::sim {

// Layout of a settings request as the device reads it. The network block of the
// set-network body repeats bytes 204..292 of the device description.
namespace request {
inline constexpr std::size_t kLoginBodySize = 128;
inline constexpr std::size_t kSetNetworkBodySize = 217;
inline constexpr std::size_t kUserField = 0;
inline constexpr std::size_t kCredentialField = 64;
inline constexpr std::size_t kFieldSize = 64;
inline constexpr std::size_t kNetworkBlock = 128;
inline constexpr std::uint16_t kRequestStatus = 0x7777;
}  // namespace request

enum class RequestKind { Login, SetNetwork };

// What the clear part of a request says, before any credential is known.
struct RequestHead {
    RequestKind kind = RequestKind::Login;
    int version = 0;  // 1 or 3
    std::uint16_t sequence = 0;
    std::uint16_t status = 0;
    MacBytes targetMac{};
    Ipv4Bytes targetIp{};
    std::array<std::uint8_t, kTimeBlockSize> timeBlock{};  // version 3 only
    std::uint32_t timeStamp = 0;                           // version 3 only
    std::size_t bodyOffset = 0;
    std::size_t bodySize = 0;
};

// The settings a set-network request asks for, with the fields the client is meant
// to send back unchanged.
struct NetworkBlock {
    std::string name;  // wire bytes up to the first zero
    Ipv4Bytes ip{};
    std::uint16_t webPort = 0;
    std::uint8_t linkFlags = 0;
    std::uint8_t dhcpChoice = 0;  // the byte after linkFlags
    Ipv4Bytes netmask{};
    Ipv4Bytes gateway{};
    Ipv4Bytes extra1{};
    Ipv4Bytes extra2{};
    std::uint8_t dhcpEnabled = 0;
};

enum class Verdict {
    NotARequest,    // not a login or set-network request of version 1 or 3: no answer
    Accepted,       // credentials match
    WrongUser,      // the user field does not carry the device's user name
    WrongPassword,  // the password (version 1) or token (version 3) does not match
};

struct DecodedRequest {
    Verdict verdict = Verdict::NotARequest;
    std::string reason;  // why it is not a request, or why it was refused; never a secret
    RequestHead head;
    NetworkBlock network;  // set-network: filled when Accepted
    // Departures from what a correct client sends that do not by themselves refuse
    // the request (a set-network request with linkFlags set, say).
    std::vector<std::string> notes;
};

struct ProbeHead {
    int version = 0;  // 1 or 3
    std::uint16_t sequence = 0;
    MacBytes targetMac{};  // all FF asks every device
};

// A discovery probe: 22 bytes of version 1 or 30 bytes of version 3 (with the fixed
// 0x5015 in its length field), opcode 0x00A1. Nothing for any other datagram.
std::optional<ProbeHead> ReadProbe(std::span<const std::uint8_t> datagram);

// Reads the header of a datagram of any length and content without reading past its
// end. Returns nothing (and a reason) unless it is a login or set-network request of
// version 1 or 3 of exactly the right size.
std::optional<RequestHead> ReadRequestHead(std::span<const std::uint8_t> datagram, std::string* reason = nullptr);

// Checks a request against one device's credentials as the device does: version 1
// compares the base64 user and password fields, version 3 deciphers the body with
// the key made from `password` and the target MAC and compares the user field and
// the credential token. Pure; safe on any input.
DecodedRequest DecodeRequest(std::span<const std::uint8_t> datagram, std::string_view user, std::string_view password);

// Strict base64 of a zero-padded request field: the characters up to the first zero
// byte, every later byte zero, canonical padding. Nothing for anything else.
std::optional<std::string> DecodeBase64Field(std::span<const std::uint8_t> field);

}  // namespace vexor::sim
