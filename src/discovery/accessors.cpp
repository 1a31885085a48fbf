/*
 * Turns raw bytes of a device description into text and small values, and finds records in a
 * search's table by such text. The lookups format each candidate's address and compare strings, so
 * they depend on the exact spelling the formatters produce. Names are cut at their field's end
 * before conversion to the caller's character set; ControlFreeText is a separate step that the
 * name functions here do not apply.
 */
#include "discovery/accessors.h"

#include "platform/ipv4.h"
#include "platform/wire_text.h"

#include <cstring>
#include <string_view>

namespace vexor {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// A name ends at its first zero byte, or where the next field begins.
std::string NameText(const DeviceInfo& info, std::size_t offset, std::size_t size, const std::string& charset) {
    const auto* begin = reinterpret_cast<const char*>(info.data() + offset);
    // The search is bounded by the field size, so a name that fills its field without a zero byte
    // doesn't run into the next field.
    const void* zero = std::memchr(begin, 0, size);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : size;
    return FromWireText(std::string_view(begin, length), charset);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Every reply a search takes has its address written out: printf's format parsing here cost
// more than the rest of the reply's view together.
std::string FormatMac(const std::uint8_t* bytes) {
    // Six digit pairs and five separators make 17 characters. The colons are in place from the
    // start, so only digits are written: byte 1 goes to positions 3 and 4.
    std::string text(17, ':');
    for (std::size_t i = 0; i < 6; ++i) {
        text[3 * i] = kHexDigits[bytes[i] >> 4];
        text[3 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<MacBytes> ParseMac(std::string_view text) {
    // Distance from one byte's first digit to the next one's: 2 without separators, 3 with them.
    std::size_t step = 0;
    if (text.size() == 12) {
        step = 2;
    } else if (text.size() == 17 && (text[2] == ':' || text[2] == '-')) {
        step = 3;
    } else {
        return std::nullopt;
    }
    MacBytes mac{};
    for (std::size_t k = 0; k < mac.size(); ++k) {
        const std::size_t at = k * step;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Each later separator must equal the first, so "aa:bb-cc:dd:ee:ff" is refused. The last
        // byte has none after it; without the k + 1 test, text[17] would be read past the end.
        if (step == 3 && k + 1 < mac.size() && text[at + 2] != text[2]) return std::nullopt;
        mac[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return mac;
}

std::string ControlFreeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Past the end this gives 0, which matches no continuation byte, so a sequence cut off at
        // the end of the text is compared without reading outside it.
        const auto at = [&](std::size_t k) -> unsigned char {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        const unsigned char u = at(0);
        const bool c1 = u == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F;
        // U+202A..U+202E (embeddings, overrides) and U+2066..U+2069 (isolates): one of them in a
        // name reorders everything after it on the line, our own addresses included.
        const bool bidi = u == 0xE2 && ((at(1) == 0x80 && at(2) >= 0xAA && at(2) <= 0xAE) ||
                                        (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9));
        if (u < 0x20 || u == 0x7F || c1 || bidi) {
            out += '?';
            // The loop's own ++i covers one byte; this adds the rest, 1 for a two-byte C1
            // character and 2 for a three-byte directional one, so each becomes a single '?'.
            i += c1 ? 1 : bidi ? 2 : 0;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool IsRecorderModel(const std::string& model) {
    // compare clamps to the text's length, so an empty or shorter model name is simply unequal.
    // Case matters.
    return model.compare(0, 3, "VXR") == 0;
}

int FindIndexByMac(const std::vector<DeviceRecord>& table, const std::string& macText) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DeviceRecord& record = table[i];
        // FormatMac writes lowercase with colons, so an address typed in another form must first
        // go through ParseMac and FormatMac to match.
        if (record.isUnique && FormatMac(record.info.data() + info::kMacAddress) == macText) return static_cast<int>(i);
    }
    return -1;
}

int FindInterfaceByIp(const std::vector<DeviceRecord>& table, const std::string& ipText) {
    for (const DeviceRecord& record : table) {
        if (record.isUnique && Ipv4::FromBytes(record.info.data() + info::kIpAddress).ToString() == ipText) {
            // Returns the record's interface index, not its position in the table as
            // FindIndexByMac does.
            return record.interfaceIndex;
        }
    }
    return -1;
}

std::string DeviceNameText(const DeviceInfo& description, const std::string& charset) {
    return NameText(description, info::kDeviceName, info::kDeviceNameSize, charset);
}

std::string DeviceNameHex(const DeviceInfo& description) {
    const std::uint8_t* name = description.data() + info::kDeviceName;
    std::size_t length = 0;
    while (length < info::kDeviceNameSize && name[length] != 0) ++length;
    // Two digits per byte, with no character set involved: bytes 0x43 0x61 give "4361", and an
    // empty name gives an empty string.
    std::string hex(2 * length, '0');
    for (std::size_t i = 0; i < length; ++i) {
        hex[2 * i] = kHexDigits[name[i] >> 4];
        hex[2 * i + 1] = kHexDigits[name[i] & 0x0F];
    }
    return hex;
}

std::string ModelNameText(const DeviceInfo& description, const std::string& charset) {
    return NameText(description, info::kModelName, info::kModelNameSize, charset);
}

AddressMode AddressModeOf(const DeviceInfo& description) {
    // Tested before the DHCP byte, so a set bit 0 wins whatever that byte holds; the other flag
    // bits are ignored.
    if (description[info::kLinkFlags] & 0x01) return AddressMode::Pppoe;
    switch (description[info::kDhcpEnabled]) {
        case 1:
            return AddressMode::Dhcp;
        case 0:
            return AddressMode::Static;
        default:
            return AddressMode::None;
    }
}

std::string WebPortText(const DeviceInfo& description) {
    return std::to_string(GetLe16(description.data() + info::kWebPort));
}

}  // namespace vexor
