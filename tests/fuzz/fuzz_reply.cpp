// A received datagram on its way from the socket to the texts of the device list.

#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "discovery/device_searcher.h"
#include "fuzz_support.h"
#include "workflow/text_ops.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vexor;
using fuzz::Require;

constexpr std::uint32_t kNow = 0x66554433;
constexpr MacBytes kKnownMac{0x02, 0x4e, 0x7a, 0xab, 0xcd, 0xef};
constexpr Ipv4Bytes kKnownIp{192, 168, 0, 10};
constexpr int kKnownInterface = 2;

// One searcher per charset, built once: a searcher opens nothing until Start, and the
// table is public, so the accessors see exactly what a finished search would leave.
DeviceSearcher& SearcherFor(std::size_t charsetIndex) {
    static const auto searchers = [] {
        std::array<std::unique_ptr<DeviceSearcher>, fuzz::kReplyCharsets.size()> all;
        for (std::size_t k = 0; k < all.size(); ++k) {
            SearchOptions options;
            options.charset = std::string(fuzz::kReplyCharsets[k]);
            options.interfaces = std::vector<std::string>{};
            options.clock = [] { return std::uint64_t{kNow}; };
            all[k] = std::make_unique<DeviceSearcher>(std::move(options));
        }
        return all;
    }();
    return *searchers[charsetIndex];
}

DeviceRecord KnownRecord() {
    DeviceRecord record;
    std::copy(kKnownMac.begin(), kKnownMac.end(), record.info.begin() + info::kMacAddress);
    std::copy(kKnownIp.begin(), kKnownIp.end(), record.info.begin() + info::kIpAddress);
    record.isUnique = 1;
    record.interfaceIndex = kKnownInterface;
    record.protocolVersion = 1;
    return record;
}

bool SameRecord(const DeviceRecord& a, const DeviceRecord& b) {
    return a.header == b.header && a.timeBlock == b.timeBlock && a.info == b.info &&
           a.interfaceIndex == b.interfaceIndex && a.isUnique == b.isUnique &&
           a.protocolVersion == b.protocolVersion && a.clockDelta == b.clockDelta;
}

// A queued buffer whose version tag does not fit its length must leave the record alone.
void CheckRefused(const std::uint8_t* data, std::size_t size, int version) {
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

void CheckLookupOfForeignText(const std::string& text) {
    DeviceSearcher& searcher = SearcherFor(0);
    searcher.records.assign(1, KnownRecord());
    searcher.deviceCount = 1;
    Require(searcher.FindIndexByMac(text) == (text == FormatMac(kKnownMac.data()) ? 0 : -1));
    Require(searcher.FindInterfaceByIp(text) == (text == FormatIpv4(kKnownIp.data()) ? kKnownInterface : -1));
    Require(searcher.GetProtocolVersionByMac(text) == (text == FormatMac(kKnownMac.data()) ? 1 : 0));
}

// What a search does with a datagram of any other length: nothing.
void CheckNotAReply(const std::uint8_t* data, std::size_t size) {
    Require(ReplyVersionForLength(size) == 0);
    for (const int version : {0, 1, 3}) CheckRefused(data, size, version);
    DeviceRecord record;
    Require(!FillRecord(record, {}, 0, kNow));
    CheckLookupOfForeignText(std::string(fuzz::AsText(data, size)));
}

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
    if (charset == "UTF-8" && fuzz::IsValidUtf8(raw)) Require(text == raw);
}

void CheckAddressText(const std::string& text, const DeviceInfo& description, std::size_t offset) {
    Require(text.size() >= 7 && text.size() <= 15);
    std::uint8_t parsed[4] = {};
    Require(ParseDottedQuad(text, parsed) == 1);
    Require(std::equal(parsed, parsed + 4, description.begin() + offset));
}

void CheckTexts(int i, const DeviceSearcher& searcher, std::string_view charset) {
    const DeviceInfo& description = searcher.records[static_cast<std::size_t>(i)].info;

    CheckName(GetDeviceName(i, searcher), RawName(description, info::kDeviceName, info::kDeviceNameSize), charset);
    CheckName(GetModelName(i, searcher), RawName(description, info::kModelName, info::kModelNameSize), charset);

    CheckAddressText(GetIpText(i, searcher), description, info::kIpAddress);
    CheckAddressText(GetNetmaskText(i, searcher), description, info::kNetmask);
    CheckAddressText(GetGatewayText(i, searcher), description, info::kGateway);
    CheckAddressText(GetExtraAddress1Text(i, searcher), description, info::kExtraAddress1);
    CheckAddressText(GetExtraAddress2Text(i, searcher), description, info::kExtraAddress2);

    const std::string mac = GetMacText(i, searcher);
    Require(mac.size() == 17);
    std::uint8_t macBytes[6] = {};
    Require(ParseMacText(mac, macBytes) == 1);
    Require(std::equal(macBytes, macBytes + 6, description.begin() + info::kMacAddress));

    const std::string mode = GetModeText(i, searcher);
    const std::uint8_t dhcp = description[info::kDhcpEnabled];
    if (description[info::kLinkFlags] & 0x01) {
        Require(mode == "PPPoE");
    } else {
        Require(mode == (dhcp == 1 ? "DHCP" : dhcp == 0 ? "Static IP" : ""));
    }

    const std::string port = GetWebPortText(i, searcher);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    Require(error == std::errc{} && end == port.data() + port.size());
    Require(value == GetLe16(description.data() + info::kWebPort));
    Require(port.size() == 1 || port[0] != '0');
}

void CheckReply(const std::uint8_t* data, std::size_t size, int version) {
    const std::vector<std::uint8_t> queued = MakeQueuedReply(version, data, size);
    Require(queued.size() == size + 1 && queued[0] == version);
    Require(std::equal(data, data + size, queued.begin() + 1));

    DeviceRecord record;
    Require(FillRecord(record, queued, 1, kNow));
    Require(record.protocolVersion == version && record.interfaceIndex == 1);
    Require(std::equal(record.header.begin(), record.header.end(), data));
    Require(std::equal(record.info.begin(), record.info.end(), data + size - kDeviceInfoSize));
    if (version == 3) {
        Require(std::equal(record.timeBlock.begin(), record.timeBlock.end(), data + kHeaderSize));
        Require(record.clockDelta == static_cast<std::int32_t>(kNow - GetLe32(data + kHeaderSize)));
    } else {
        Require(record.clockDelta == 0);
    }
    CheckRefused(data, size, version == 1 ? 3 : 1);

    // The record as a search leaves it, a later duplicate of it (same MAC), and a
    // different device, so the lookups have something to skip and something to miss.
    record.isUnique = 1;
    DeviceRecord duplicate = record;
    duplicate.interfaceIndex = 0;
    duplicate.isUnique = 0;
    DeviceRecord other = record;
    other.info[info::kMacAddress] ^= 0xFF;
    other.info[info::kIpAddress] ^= 0xFF;
    other.interfaceIndex = 4;

    const std::size_t charsetIndex = data[2] % fuzz::kReplyCharsets.size();
    DeviceSearcher& searcher = SearcherFor(charsetIndex);
    searcher.records = {record, duplicate, other};
    searcher.deviceCount = 3;
    for (int i = 0; i < searcher.deviceCount; ++i) CheckTexts(i, searcher, fuzz::kReplyCharsets[charsetIndex]);

    Require(searcher.FindIndexByMac(GetMacText(0, searcher)) == 0);
    Require(searcher.FindIndexByMac(GetMacText(2, searcher)) == 2);
    Require(searcher.FindInterfaceByIp(GetIpText(0, searcher)) == 1);
    Require(searcher.FindInterfaceByIp(GetIpText(2, searcher)) == 4);
    Require(searcher.GetProtocolVersionByMac(GetMacText(0, searcher)) == version);
    Require(searcher.GetClockDeltaByMac(GetMacText(0, searcher)) == record.clockDelta);

    // Texts the device chose itself are looked up too: whatever they find must carry them.
    for (const std::string& text : {GetDeviceName(0, searcher), GetModelName(0, searcher)}) {
        const int found = searcher.FindIndexByMac(text);
        Require(found == -1 || GetMacText(found, searcher) == text);
        const int interfaceIndex = searcher.FindInterfaceByIp(text);
        Require(interfaceIndex == -1 || GetIpText(interfaceIndex == 1 ? 0 : 2, searcher) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexor::fuzz::KeepCharsetsLoaded();
    const int version = vexor::ReplyVersionForLength(size);
    if (version == 0) {
        CheckNotAReply(data, size);
    } else {
        CheckReply(data, size, version);
    }
    return 0;
}
