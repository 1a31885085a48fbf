/*
 * Takes datagrams apart as a simulated device would and judges requests against a user name and
 * password. ReadProbe handles discovery probes by itself. For settings requests, ReadRequestHead
 * checks magic, opcode, version and sizes; DecodeRequest then copies the body, deciphers it for
 * version 3, compares the credentials and, for an accepted set-network request, reads the
 * settings. The offsets used after the head is read rely on its size checks. Nothing is kept
 * between calls.
 */
#include "sim/request_decoder.h"

#include "config/crypto.h"
#include "discovery/device_record.h"

#include <algorithm>
#include <cstdio>

namespace vexor::sim {

namespace {

// Gives -1 for everything outside the alphabet, '=' included, which is how DecodeBase64Field
// refuses padding in the wrong place.
int Base64Value(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::size_t BodySizeOf(RequestKind kind) {
    return kind == RequestKind::Login ? request::kLoginBodySize : request::kSetNetworkBodySize;
}

bool Fail(std::string* reason, std::string text) {
    if (reason != nullptr) *reason = std::move(text);
    return false;
}

// Body offset of a field of the network block, from its offset in the device description.
constexpr std::size_t NetworkOffset(std::size_t infoOffset) {
    // Both layouts keep the same spacing inside the block and differ only in where it starts: a
    // field 12 bytes past info::kNetworkBlock is at body byte 140.
    return request::kNetworkBlock + (infoOffset - info::kNetworkBlock);
}

Ipv4Bytes ReadIpv4(const std::uint8_t* at) {
    Ipv4Bytes ip{};
    std::copy_n(at, 4, ip.begin());
    return ip;
}

// Needs a clear body of the full set-network size, since it does no bounds checks of its own.
NetworkBlock ReadNetworkBlock(const std::uint8_t* body) {
    NetworkBlock block;
    const std::uint8_t* name = body + NetworkOffset(info::kDeviceName);
    // A name that fills its field has no zero byte; find then returns the end and the whole field
    // is taken.
    const std::size_t nameLength = static_cast<std::size_t>(std::find(name, name + info::kDeviceNameSize, 0) - name);
    block.name.assign(reinterpret_cast<const char*>(name), nameLength);
    block.ip = ReadIpv4(body + NetworkOffset(info::kIpAddress));
    block.webPort = GetLe16(body + NetworkOffset(info::kWebPort));
    block.linkFlags = body[NetworkOffset(info::kLinkFlags)];
    block.dhcpChoice = body[NetworkOffset(info::kLinkFlags) + 1];
    block.netmask = ReadIpv4(body + NetworkOffset(info::kNetmask));
    block.gateway = ReadIpv4(body + NetworkOffset(info::kGateway));
    block.extra1 = ReadIpv4(body + NetworkOffset(info::kExtraAddress1));
    block.extra2 = ReadIpv4(body + NetworkOffset(info::kExtraAddress2));
    block.dhcpEnabled = body[NetworkOffset(info::kDhcpEnabled)];
    return block;
}

// The tests are independent, so one block can give several notes: with dhcpChoice 0 and
// dhcpEnabled 2 the bytes differ and the choice is out of range as well.
void NoteNetworkBlock(const NetworkBlock& block, std::vector<std::string>& notes) {
    char text[80];
    if (block.linkFlags != 0) {
        std::snprintf(text, sizeof text, "linkFlags 0x%02x, expected 0", block.linkFlags);
        notes.emplace_back(text);
    }
    if (block.dhcpChoice != block.dhcpEnabled) {
        std::snprintf(text, sizeof text, "DHCP bytes differ (%u at 199, %u at 216)", block.dhcpChoice,
                      block.dhcpEnabled);
        notes.emplace_back(text);
    }
    if (block.dhcpEnabled > 1) {
        std::snprintf(text, sizeof text, "DHCP choice %u is neither 0 nor 1", block.dhcpEnabled);
        notes.emplace_back(text);
    }
}

}  // namespace

// Turns each four characters into 24 bits: "MTIzNA==" gives 31 32 33 and then, with two paddings,
// only 34, which is "1234". A field of zeros has length 0 and gives an empty string, not nothing.
std::optional<std::string> DecodeBase64Field(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    if (std::any_of(end, field.end(), [](std::uint8_t b) { return b != 0; })) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(end - field.begin());
    if (length % 4 != 0) return std::nullopt;

    std::string out;
    for (std::size_t group = 0; group < length; group += 4) {
        const bool last = group + 4 == length;
        int values[4];
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t c = field[group + static_cast<std::size_t>(i)];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // '=' falls through and is refused.
            if (c == '=' && last && i >= 2) {
                values[i] = 0;
                ++padding;
                continue;
            }
            // A character after padding, or padding anywhere else, is not base64.
            if (padding > 0) return std::nullopt;
            values[i] = Base64Value(c);
            if (values[i] < 0) return std::nullopt;
        }
        // The group "NA==" makes 0x340000 and passes the test below, while "NB==" makes 0x341000
        // and is refused, although both have the same first byte.
        const std::uint32_t bits = (std::uint32_t(values[0]) << 18) | (std::uint32_t(values[1]) << 12) |
                                   (std::uint32_t(values[2]) << 6) | std::uint32_t(values[3]);
        // Canonical encoders leave the bits below the last byte zero.
        if ((padding == 2 && (bits & 0xFFFF) != 0) || (padding == 1 && (bits & 0xFF) != 0)) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(bits >> 16));
        if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

// Size, version and length field must agree, so a 30-byte datagram that says version 1 is refused.
// The target MAC is returned as it came, without being compared with a device.
std::optional<ProbeHead> ReadProbe(std::span<const std::uint8_t> datagram) {
    if (datagram.size() != kHeaderSize && datagram.size() != kHeaderSize + kTimeBlockSize) return std::nullopt;
    const std::uint8_t* bytes = datagram.data();
    if (bytes[0] != 0xFD || bytes[1] != 0xFD) return std::nullopt;
    const PacketHeader header = ReadHeader(bytes);
    if (header.opcode != kOpcodeDiscovery) return std::nullopt;
    const bool v1 = datagram.size() == kHeaderSize && header.protocolVersion == 1 && header.lengthField == 0;
    const bool v3 = datagram.size() == kHeaderSize + kTimeBlockSize && header.protocolVersion == 3 &&
                    header.lengthField == kProbeV3LengthField;
    if (!v1 && !v3) return std::nullopt;
    ProbeHead probe;
    probe.version = header.protocolVersion;
    probe.sequence = header.sequence;
    probe.targetMac = header.targetMac;
    return probe;
}

// The opcode fixes the body size and the version fixes where the body starts, so both must be
// known before the lengths can be compared. The first failed check supplies the reason.
std::optional<RequestHead> ReadRequestHead(std::span<const std::uint8_t> datagram, std::string* reason) {
    if (datagram.size() < kHeaderSize) {
        Fail(reason, "shorter than a header");
        return std::nullopt;
    }
    const std::uint8_t* bytes = datagram.data();
    if (bytes[0] != 0xFD || bytes[1] != 0xFD) {
        Fail(reason, "no FD FD magic");
        return std::nullopt;
    }
    const PacketHeader header = ReadHeader(bytes);

    RequestHead head;
    if (header.opcode == kOpcodeLogin) {
        head.kind = RequestKind::Login;
    } else if (header.opcode == kOpcodeSetNetwork) {
        head.kind = RequestKind::SetNetwork;
    } else {
        char text[48];
        std::snprintf(text, sizeof text, "opcode 0x%04x is not a request", header.opcode);
        Fail(reason, text);
        return std::nullopt;
    }
    if (header.protocolVersion != 1 && header.protocolVersion != 3) {
        char text[48];
        std::snprintf(text, sizeof text, "unknown protocol version %u", header.protocolVersion);
        Fail(reason, text);
        return std::nullopt;
    }
    head.version = header.protocolVersion;
    head.bodySize = BodySizeOf(head.kind);
    head.bodyOffset = head.version == 3 ? kHeaderSize + kTimeBlockSize : kHeaderSize;

    char text[64];
    // The length field counts the body alone, not the time block: a version 3 set-network request
    // says 217 but is 22 + 8 + 217 = 247 bytes long.
    if (header.lengthField != head.bodySize) {
        std::snprintf(text, sizeof text, "length field %u, expected %zu", header.lengthField, head.bodySize);
        Fail(reason, text);
        return std::nullopt;
    }
    if (datagram.size() != head.bodyOffset + head.bodySize) {
        std::snprintf(text, sizeof text, "%zu bytes, expected %zu", datagram.size(), head.bodyOffset + head.bodySize);
        Fail(reason, text);
        return std::nullopt;
    }
    head.sequence = header.sequence;
    head.status = header.status;
    head.targetMac = header.targetMac;
    head.targetIp = header.targetIp;
    if (head.version == 3) {
        std::copy_n(bytes + kHeaderSize, kTimeBlockSize, head.timeBlock.begin());
        // The first four bytes of the time block double as a little-endian number, which
        // DecodeRequest needs to rebuild the token.
        head.timeStamp = GetLe32(bytes + kHeaderSize);
    }
    return head;
}

// The verdict stays NotARequest when the head cannot be read; each later failure returns at once
// with its own verdict. Departures that only earn a note do not change it.
DecodedRequest DecodeRequest(std::span<const std::uint8_t> datagram, std::string_view user, std::string_view password) {
    DecodedRequest result;
    const std::optional<RequestHead> head = ReadRequestHead(datagram, &result.reason);
    if (!head) return result;
    result.head = *head;
    result.reason.clear();

    if (head->status != request::kRequestStatus) {
        char text[48];
        std::snprintf(text, sizeof text, "status 0x%04x, expected 0x7777", head->status);
        result.notes.emplace_back(text);
    }

    // Sized for the larger body and zero-filled, so a login request fills the first 128 bytes and
    // leaves the rest zero. The copy relies on ReadRequestHead having matched the datagram size
    // exactly.
    std::array<std::uint8_t, request::kSetNetworkBodySize> body{};
    std::copy_n(datagram.data() + head->bodyOffset, head->bodySize, body.begin());

    if (head->version == 3) {
        static constexpr std::uint8_t kTail[4] = {0xFF, 0xFF, 0x00, 0x00};
        if (!std::equal(kTail, kTail + 4, head->timeBlock.begin() + 4)) {
            result.notes.emplace_back("time block does not end in FF FF 00 00");
        }
        BodyKeyMaterial material{};
        if (!MakeBodyKeyMaterial(password, head->targetMac.data(), material)) {
            result.verdict = Verdict::WrongPassword;
            result.reason = "device password too long for a key";
            return result;
        }
        const CounterBlock counter = MakeCounterBlock(head->targetMac.data(), head->timeBlock.data());
        std::array<std::uint8_t, request::kSetNetworkBodySize> clear{};
        const int size = static_cast<int>(head->bodySize);
        // Counter mode XORs the same key stream in both directions, so the encrypt call also
        // deciphers. A wrong password causes no error here; it yields a different body, which the
        // token comparison below has to catch.
        if (AesCtrEncrypt(material.data(), body.data(), size, clear.data(), size, counter) != size) {
            result.verdict = Verdict::WrongPassword;
            result.reason = "body could not be deciphered";
            return result;
        }
        body = clear;

        // The token comes before the user name because the user field is readable only with the
        // right key; the other way round, a wrong password would be reported as a wrong user.
        std::uint8_t token[kTokenSize];
        const auto* passwordBytes = reinterpret_cast<const std::uint8_t*>(password.data());
        const bool tokenMade = MakeToken(passwordBytes, password.size(), head->timeStamp, 0xFFFF, token);
        if (!tokenMade || !std::equal(token, token + kTokenSize, body.begin() + request::kCredentialField)) {
            result.verdict = Verdict::WrongPassword;
            result.reason = "token does not match";
            return result;
        }
        const auto name = DecodeBase64Field(std::span(body).subspan(request::kUserField, request::kFieldSize));
        if (!name || *name != user) {
            result.verdict = Verdict::WrongUser;
            result.reason = name ? "wrong user" : "user field is not base64";
            return result;
        }
    } else {
        // Both fields are plain base64 in version 1, and the user is compared first: when both are
        // wrong the verdict is WrongUser, where version 3 gives WrongPassword.
        const auto name = DecodeBase64Field(std::span(body).subspan(request::kUserField, request::kFieldSize));
        if (!name || *name != user) {
            result.verdict = Verdict::WrongUser;
            result.reason = name ? "wrong user" : "user field is not base64";
            return result;
        }
        const auto secret = DecodeBase64Field(std::span(body).subspan(request::kCredentialField, request::kFieldSize));
        if (!secret || *secret != password) {
            result.verdict = Verdict::WrongPassword;
            result.reason = secret ? "wrong password" : "password field is not base64";
            return result;
        }
    }

    if (head->kind == RequestKind::SetNetwork) {
        // By this point body holds clear text for both versions, and the credentials have matched.
        result.network = ReadNetworkBlock(body.data());
        NoteNetworkBlock(result.network, result.notes);
    }
    result.verdict = Verdict::Accepted;
    return result;
}

}  // namespace vexor::sim
