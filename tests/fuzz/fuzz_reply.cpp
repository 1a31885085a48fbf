// A received datagram on its way from the socket to the texts of the device list.

#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "fuzz_support.h"
#include "platform/ipv4.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vexor;
using fuzz::Require;

// A fixed receive time keeps the expected clock difference reproducible: a time block that starts
// with the little-endian value 0x66554430 must give a difference of 3.
constexpr std::uint32_t kNow = 0x66554433;
constexpr MacBytes kKnownMac{0x02, 0x4e, 0x7a, 0xab, 0xcd, 0xef};
constexpr Ipv4Bytes kKnownIp{192, 168, 0, 10};
constexpr int kKnownInterface = 2;

std::string AddressText(const DeviceInfo& description, std::size_t offset) {
    return Ipv4::FromBytes(description.data() + offset).ToString();
}

// The interface number 2 differs both from this record's row, 0, and from the miss value, -1, so a
// lookup that returned the row instead of the interface would fail its check.
DeviceRecord KnownRecord() {
    DeviceRecord record;
    std::copy(kKnownMac.begin(), kKnownMac.end(), record.info.begin() + info::kMacAddress);
    std::copy(kKnownIp.begin(), kKnownIp.end(), record.info.begin() + info::kIpAddress);
    record.isUnique = 1;
    record.interfaceIndex = kKnownInterface;
    record.protocolVersion = 1;
    return record;
}

// CheckRefused sees only changes to the fields compared here, so a field added to the record has
// to be added here too, or a refused buffer could alter it unnoticed.
bool SameRecord(const DeviceRecord& a, const DeviceRecord& b) {
    return a.header == b.header && a.timeBlock == b.timeBlock && a.info == b.info &&
           a.interfaceIndex == b.interfaceIndex && a.isUnique == b.isUnique &&
           a.protocolVersion == b.protocolVersion && a.clockDelta == b.clockDelta;
}

// A queued buffer whose version tag does not fit its length must leave the record alone.
void CheckRefused(const std::uint8_t* data, std::size_t size, int version) {
    // Every field starts with a non-zero value, and the interface 9 and version 7 match nothing
    // passed in below, so a record that was partly filled before the refusal shows up in the
    // comparison.
    DeviceRecord record;
    record.header.fill(0x5A);
    record.timeBlock.fill(0xA5);
    record.info.fill(0x3C);
    record.interfaceIndex = 9;
    record.isUnique = 1;
    record.protocolVersion = 7;
    record.clockDelta = -11;
    const DeviceRecord before = record;
    Require(!FillRecord(record, MakeQueuedReply(version, data, size), 3, kNow));
    Require(SameRecord(record, before));
}

// Lookups must match the exact text. The known MAC contains hex letters, so the same address in
// the other letter case has to give -1, just as unrelated text does.
void CheckLookupOfForeignText(const std::string& text) {
    const std::vector<DeviceRecord> table{KnownRecord()};
    Require(FindIndexByMac(table, text) == (text == FormatMac(kKnownMac.data()) ? 0 : -1));
    Require(FindInterfaceByIp(table, text) == (text == Ipv4::FromBytes(kKnownIp).ToString() ? kKnownInterface : -1));
}

// What a search does with a datagram of any other length: nothing.
void CheckNotAReply(const std::uint8_t* data, std::size_t size) {
    Require(ReplyVersionForLength(size) == 0);
    // The length fits no reply, so each of these tags must be refused, including the 1 and 3 that
    // are right for other lengths.
    for (const int version : {0, 1, 3}) CheckRefused(data, size, version);
    DeviceRecord record;
    // An empty buffer lacks even the leading version byte and must be refused without reading it.
    Require(!FillRecord(record, {}, 0, kNow));
    CheckLookupOfForeignText(std::string(fuzz::AsText(data, size)));
}

// A name that fills its field has no terminator; find then gives npos and the whole field is
// taken. The result points into the description, so it must not outlive it.
std::string_view RawName(const DeviceInfo& description, std::size_t offset, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(description.data() + offset);
    const std::string_view field(begin, size);
    return field.substr(0, field.find('\0'));
}

void CheckName(const std::string& text, std::string_view raw, std::string_view charset) {
    Require(fuzz::IsValidUtf8(text));
    Require(text.find('\0') == std::string::npos);
    // No byte of any of these charsets grows past one U+FFFD (three bytes).
    Require(text.size() <= 3 * raw.size());
    // The exact text can be predicted only when valid UTF-8 is read as UTF-8; for other input just
    // the general limits above apply.
    if (charset == "UTF-8" && fuzz::IsValidUtf8(raw)) Require(text == raw);
}

void CheckAddressText(const std::string& text, const DeviceInfo& description, std::size_t offset) {
    Require(text.size() >= 7 && text.size() <= 15);
    const auto parsed = Ipv4::Parse(text);
    Require(parsed.has_value());
    const auto bytes = parsed->Bytes();
    Require(std::equal(bytes.begin(), bytes.end(), description.begin() + offset));
}

void CheckTexts(const DeviceInfo& description, std::string_view charset) {
    const std::string charsetName(charset);
    CheckName(DeviceNameText(description, charsetName), RawName(description, info::kDeviceName, info::kDeviceNameSize),
              charset);
    CheckName(ModelNameText(description, charsetName), RawName(description, info::kModelName, info::kModelNameSize),
              charset);

    for (const std::size_t offset :
         {info::kIpAddress, info::kNetmask, info::kGateway, info::kExtraAddress1, info::kExtraAddress2}) {
        CheckAddressText(AddressText(description, offset), description, offset);
    }

    const std::string mac = FormatMac(description.data() + info::kMacAddress);
    // Six pairs of digits and five separators make 17 characters.
    Require(mac.size() == 17);
    const auto macBytes = ParseMac(mac);
    Require(macBytes.has_value());
    Require(std::equal(macBytes->begin(), macBytes->end(), description.begin() + info::kMacAddress));

    const AddressMode mode = AddressModeOf(description);
    const std::uint8_t dhcp = description[info::kDhcpEnabled];
    // The link flag outranks the DHCP byte: with bit 0 set, a DHCP byte of 1 still means PPPoE.
    // With it clear, a byte of 2 or more means no known mode.
    if (description[info::kLinkFlags] & 0x01) {
        Require(mode == AddressMode::Pppoe);
    } else {
        Require(mode == (dhcp == 1 ? AddressMode::Dhcp : dhcp == 0 ? AddressMode::Static : AddressMode::None));
    }

    const std::string port = WebPortText(description);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must take up the whole text, which rules out an empty string, a sign or trailing
    // characters. Port bytes 0x50 0x00 have to read as "80".
    Require(error == std::errc{} && end == port.data() + port.size());
    Require(value == GetLe16(description.data() + info::kWebPort));
    // Leading zeros are refused, yet port 0 still passes as the single character "0".
    Require(port.size() == 1 || port[0] != '0');
}

// The version must be the one that belongs to this length, because the reads at fixed offsets
// below rely on the datagram being long enough.
void CheckReply(const std::uint8_t* data, std::size_t size, int version) {
    const std::vector<std::uint8_t> queued = MakeQueuedReply(version, data, size);
    Require(queued.size() == size + 1 && queued[0] == version);
    Require(std::equal(data, data + size, queued.begin() + 1));

    DeviceRecord record;
    Require(FillRecord(record, queued, 1, kNow));
    Require(record.protocolVersion == version && record.interfaceIndex == 1);
    Require(std::equal(record.header.begin(), record.header.end(), data));
    // The description is the tail of the datagram in both versions, so counting back from the end
    // finds it whether or not a time block follows the header.
    Require(std::equal(record.info.begin(), record.info.end(), data + size - kDeviceInfoSize));
    if (version == 3) {
        Require(std::equal(record.timeBlock.begin(), record.timeBlock.end(), data + kHeaderSize));
        // The unsigned subtraction wraps and the cast turns it into a signed difference: a sender
        // value of 0x66554435 gives 0xFFFFFFFE, which is -2.
        Require(record.clockDelta == static_cast<std::int32_t>(kNow - GetLe32(data + kHeaderSize)));
    } else {
        Require(record.clockDelta == 0);
    }
    // The same bytes under the other version's tag must be refused, so the tag alone cannot decide
    // the layout.
    CheckRefused(data, size, version == 1 ? 3 : 1);

    // The record as a search leaves it, a later duplicate of it (same MAC), and a
    // different device, so the lookups have something to skip and something to miss.
    record.isUnique = 1;
    DeviceRecord duplicate = record;
    duplicate.interfaceIndex = 0;
    duplicate.isUnique = 0;
    DeviceRecord other = record;
    // Flipping all bits of the first byte guarantees a different address whatever the datagram
    // held; 192 becomes 63, for instance.
    other.info[info::kMacAddress] ^= 0xFF;
    other.info[info::kIpAddress] ^= 0xFF;
    other.interfaceIndex = 4;

    // A byte of the datagram picks the charset, so the same input always repeats the same case,
    // and the remainder keeps the index inside the list.
    const std::size_t charsetIndex = data[2] % fuzz::kReplyCharsets.size();
    const std::string charset(fuzz::kReplyCharsets[charsetIndex]);
    const std::vector<DeviceRecord> table{record, duplicate, other};
    for (const DeviceRecord& each : table) CheckTexts(each.info, charset);

    const auto macOf = [&](std::size_t i) { return FormatMac(table[i].info.data() + info::kMacAddress); };
    const auto ipOf = [&](std::size_t i) { return AddressText(table[i].info, info::kIpAddress); };
    Require(FindIndexByMac(table, macOf(0)) == 0);
    Require(FindIndexByMac(table, macOf(2)) == 2);
    // Interface 1 belongs to the first record; 0 would mean that the duplicate with the same
    // address had been used.
    Require(FindInterfaceByIp(table, ipOf(0)) == 1);
    Require(FindInterfaceByIp(table, ipOf(2)) == 4);

    // Texts the device chose itself are looked up too: whatever they find must carry them.
    for (const std::string& text : {DeviceNameText(record.info, charset), ModelNameText(record.info, charset)}) {
        const int found = FindIndexByMac(table, text);
        Require(found == -1 || macOf(static_cast<std::size_t>(found)) == text);
        const int interfaceIndex = FindInterfaceByIp(table, text);
        // The lookup returns an interface, not a row, so it is mapped back: 1 is row 0 and
        // anything else is taken as row 2. A 0 from the duplicate would thus be compared with the
        // other device's address and fail.
        Require(interfaceIndex == -1 || ipOf(interfaceIndex == 1 ? 0 : 2) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexor::fuzz::KeepCharsetsLoaded();
    // The length alone decides which set of checks applies, before any byte of the content is
    // looked at.
    const int version = vexor::ReplyVersionForLength(size);
    if (version == 0) {
        CheckNotAReply(data, size);
    } else {
        CheckReply(data, size, version);
    }
    return 0;
}
