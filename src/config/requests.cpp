/*
 * Turns a login or a change of network settings into one finished datagram, and gives the
 * user-facing text for each error. Both kinds of request go through one builder, which checks the
 * lengths, writes the header, puts the body together in a private buffer and then copies or
 * encrypts that body into the datagram. The protocol version alone decides between the two. In the
 * encrypted layout a single time stamp feeds the time block, the password token and the cipher's
 * counter, so all three must get the same value. Nothing is kept between calls; the caller
 * supplies sequence number and time.
 */
#include "config/requests.h"

#include "config/crypto.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

namespace vexor {

// The switch has no default, so a value outside the enum reaches the last return. The limits are
// spelled out in the texts and have to be changed together with the constants that
// CheckCredentials and CheckDeviceName use. The strings are literals, so the caller must not free
// them.
const char* RequestErrorText(RequestError error) {
    switch (error) {
        case RequestError::None:
            return "The request was sent.";
        case RequestError::ClientClosed:
            return "No connection to the device's network interface is open.";
        case RequestError::UserNameTooLong:
            return "The user name is too long (at most 48 bytes).";
        case RequestError::PasswordTooLong:
            return "The password is too long (at most 48 bytes, or 50 bytes for protocol version 3).";
        case RequestError::DeviceNameTooLong:
            return "The device name is too long (at most 64 bytes).";
        case RequestError::NotConvertible:
            return "The user name or password contains characters that the device's character set cannot hold.";
        case RequestError::SendFailed:
            return "The request could not be sent.";
    }
    return "Unknown request error.";
}

// Sizes count bytes of the converted text, not characters, so a name with multi-byte characters
// reaches the limit sooner. When both texts are too long, the user name is the one reported.
RequestError CheckCredentials(std::string_view userWire, std::string_view passwordWire, int protocolVersion) {
    if (userWire.size() > kMaxUserNameBytes) return RequestError::UserNameTooLong;
    const std::size_t passwordLimit = UsesClearLayout(protocolVersion) ? kMaxPasswordBytesV1 : kMaxPasswordBytesV3;
    if (passwordWire.size() > passwordLimit) return RequestError::PasswordTooLong;
    return RequestError::None;
}

RequestError CheckDeviceName(std::string_view nameWire) {
    return nameWire.size() > kMaxDeviceNameBytes ? RequestError::DeviceNameTooLong : RequestError::None;
}

// Unsigned arithmetic makes a negative delta work by wrapping: 1000 with a delta of -1 adds
// 0xFFFFFFFF and gives 999. Only the low 32 bits of the time are kept.
std::uint32_t RequestTime(std::uint64_t now, std::int32_t clockDelta) {
    return static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(clockDelta);
}

namespace {

using BodyBuffer = std::array<std::uint8_t, kSetNetworkBodySize>;

// Wipes the clear body and the key material however the build ends: both hold what
// the password can be recovered from.
struct Secrets {
    // Sized for the set-network body; a login uses just the front of it. The zero start matters
    // because fields shorter than their place, and bytes nobody writes, go out as they are here.
    BodyBuffer clear{};
    BodyKeyMaterial material{};
    ~Secrets() {
        OPENSSL_cleanse(clear.data(), clear.size());
        OPENSSL_cleanse(material.data(), material.size());
    }
};

// Copies the name without a length check, so CheckDeviceName must have passed first. A shorter
// name is followed by the zeros already in the body.
void WriteNetworkBlock(std::uint8_t* body, const NetworkSettings& s) {
    std::copy(s.nameWire.begin(), s.nameWire.end(), body + kDeviceNameOffset);
    std::copy(s.newIp.begin(), s.newIp.end(), body + kNewIpOffset);
    PutLe16(body + kWebPortOffset, s.webPort);
    // PPPoE is never requested, whatever the device reported.
    body[kLinkFlagsOffset] = 0;
    body[kDhcpChoiceOffset] = s.dhcp;
    std::copy(s.newNetmask.begin(), s.newNetmask.end(), body + kNetmaskOffset);
    std::copy(s.gateway.begin(), s.gateway.end(), body + kGatewayOffset);
    std::copy(s.extraAddress1.begin(), s.extraAddress1.end(), body + kExtraAddress1Offset);
    std::copy(s.extraAddress2.begin(), s.extraAddress2.end(), body + kExtraAddress2Offset);
    // The same DHCP value goes out in two places of the body; keep them equal when changing
    // either.
    body[kDhcpEnabledOffset] = s.dhcp;
}

// A null `network` means a login: the name check and the network block are then skipped. `out` is
// emptied at once and filled only at the very end, so every error leaves it empty and no
// half-built request can be sent.
RequestError BuildRequest(std::vector<std::uint8_t>& out, std::uint16_t sequence, std::uint16_t opcode,
                          std::size_t bodySize, const Ipv4Bytes& deviceIp, const MacBytes& mac,
                          std::string_view userWire, std::string_view passwordWire, int protocolVersion,
                          std::uint32_t timeStamp, const NetworkSettings* network) {
    out.clear();
    if (const auto error = CheckCredentials(userWire, passwordWire, protocolVersion); error != RequestError::None) {
        return error;
    }
    if (network != nullptr) {
        if (const auto error = CheckDeviceName(network->nameWire); error != RequestError::None) return error;
    }

    const bool clearLayout = UsesClearLayout(protocolVersion);
    const std::size_t bodyOffset = BodyOffset(protocolVersion);
    std::vector<std::uint8_t> datagram(bodyOffset + bodySize, 0);

    PacketHeader header;
    header.sequence = sequence;
    header.opcode = opcode;
    header.targetMac = mac;
    header.targetIp = deviceIp;
    header.status = kRequestStatus;
    header.protocolVersion = clearLayout ? 1 : 3;
    // Counts the body alone, without header or time block. It holds for both layouts, since
    // counter mode keeps the length unchanged.
    header.lengthField = static_cast<std::uint16_t>(bodySize);
    WriteHeader(datagram.data(), header);
    // Has to come before the encryption, which reads these bytes back as the tail of its counter
    // block.
    if (!clearLayout) WriteTimeBlock(datagram.data() + kHeaderSize, timeStamp);

    // Declared before anything secret is written, so each return from here on runs its destructor.
    Secrets secrets;
    std::uint8_t* body = secrets.clear.data();
    if (Base64Field(userWire, body + kUserNameOffset, kCredentialFieldSize) < 0) {
        return RequestError::UserNameTooLong;
    }
    if (clearLayout) {
        if (Base64Field(passwordWire, body + kCredentialOffset, kCredentialFieldSize) < 0) {
            return RequestError::PasswordTooLong;
        }
    } else if (!MakeToken(reinterpret_cast<const std::uint8_t*>(passwordWire.data()), passwordWire.size(), timeStamp,
                          kTokenSecondValue, body + kCredentialOffset)) {
        return RequestError::PasswordTooLong;
    }
    // Must be in place before the body is copied or encrypted below, or the settings would be
    // missing from the datagram.
    if (network != nullptr) WriteNetworkBlock(body, *network);

    if (clearLayout) {
        std::copy(body, body + bodySize, datagram.data() + bodyOffset);
    } else {
        if (!MakeBodyKeyMaterial(passwordWire, mac.data(), secrets.material)) return RequestError::PasswordTooLong;
        // The counter block takes the time block exactly as it stands in the request,
        // so the device rebuilds it from the bytes it received.
        const CounterBlock counter = MakeCounterBlock(mac.data(), datagram.data() + kHeaderSize);
        const int size = static_cast<int>(bodySize);
        if (AesCtrEncrypt(secrets.material.data(), body, size, datagram.data() + bodyOffset, size, counter) != size) {
            // Not reachable with these buffers and a 256-bit key; nothing goes out if it were.
            return RequestError::SendFailed;
        }
    }
    out = std::move(datagram);
    return RequestError::None;
}

}  // namespace

// Gives a starting point for a change: sent back unaltered, it asks for the values the device
// reported, apart from the link flags. The reported address is stored twice because a caller
// changes `newIp` while `deviceIp` still names the device as it is now.
NetworkSettings ReportedSettings(const DeviceInfo& info) {
    const auto address = [&info](std::size_t offset) {
        Ipv4Bytes bytes{};
        std::copy_n(info.data() + offset, bytes.size(), bytes.begin());
        return bytes;
    };
    NetworkSettings settings;
    settings.newIp = address(info::kIpAddress);
    settings.newNetmask = address(info::kNetmask);
    settings.deviceIp = address(info::kIpAddress);
    std::copy_n(info.data() + info::kMacAddress, settings.mac.size(), settings.mac.begin());
    // Takes the whole fixed-width field, zero bytes included, so the length of `nameWire` says
    // nothing about how long the visible name is.
    settings.nameWire.assign(reinterpret_cast<const char*>(info.data() + info::kDeviceName), info::kDeviceNameSize);
    settings.webPort = GetLe16(info.data() + info::kWebPort);
    settings.dhcp = info[info::kDhcpEnabled];
    settings.gateway = address(info::kGateway);
    settings.extraAddress1 = address(info::kExtraAddress1);
    settings.extraAddress2 = address(info::kExtraAddress2);
    return settings;
}

RequestError BuildLoginRequest(std::vector<std::uint8_t>& out, std::uint16_t sequence, std::string_view passwordWire,
                               const Ipv4Bytes& deviceIp, const MacBytes& mac, std::string_view userWire,
                               int protocolVersion, std::uint32_t timeStamp) {
    return BuildRequest(out, sequence, kOpcodeLogin, kLoginBodySize, deviceIp, mac, userWire, passwordWire,
                        protocolVersion, timeStamp, nullptr);
}

RequestError BuildSetNetworkRequest(std::vector<std::uint8_t>& out, std::uint16_t sequence, const NetworkSettings& s,
                                    std::string_view userWire, std::string_view passwordWire, int protocolVersion,
                                    std::uint32_t timeStamp) {
    // The header gets `deviceIp`, the present address; the wanted one travels only in the body.
    return BuildRequest(out, sequence, kOpcodeSetNetwork, kSetNetworkBodySize, s.deviceIp, s.mac, userWire,
                        passwordWire, protocolVersion, timeStamp, &s);
}

}  // namespace vexor
