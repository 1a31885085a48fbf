/*
 * Turns the events of a settings change into single-line JSON records, appends them to a file and
 * reads them back. JournalEntryFor fills in who changed, from what and to what; Journal::Append
 * stamps the time, has JournalLine serialise the entry and writes it under the lock. A journal
 * must be opened before it accepts entries. ReadJournal takes the opposite path through
 * ParseJournalLine, turning unreadable lines into warnings so that one damaged line does not hide
 * the others.
 */
#include "workflow/change_journal.h"

#include "discovery/accessors.h"
#include "platform/file_path.h"
#include "platform/ipv4.h"
#include "platform/net_interfaces.h"
#include "platform/utc_time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace vexor {
namespace {

using Json = nlohmann::ordered_json;

// Indexed by the value of JournalEvent, so the order must match the enum exactly. These words are
// also what the reader looks for: renaming one makes lines already written with it unreadable.
constexpr const char* kEventNames[] = {
    "planned",  "sent",     "accepted", "refused",   "not-answered",
    "verified", "accepted-not-seen", "conflict", "cancelled", "interrupted",
};

Json SettingsJson(const JournalSettings& settings) {
    return Json{{"ip", settings.ip}, {"netmask", settings.netmask}, {"gateway", settings.gateway},
                {"dhcp", settings.dhcp}};
}

// A journal is read back after crashes and by hand-edits: any field may be missing or of the
// wrong type, which makes the line unreadable rather than the reader throw.
bool ReadText(const Json& json, const char* key, std::string& out) {
    const auto found = json.find(key);
    // A missing key succeeds and leaves `out` as it was, so a caller that requires the field must
    // check the value itself, as ParseJournalLine does for "at".
    if (found == json.end()) return true;
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}

// An absent "dhcp" reads as false. On failure `out` may be partly filled, so the caller has to
// discard it.
bool ReadSettings(const Json& json, JournalSettings& out) {
    if (!json.is_object()) return false;
    const auto dhcp = json.find("dhcp");
    // The type is checked first because get<bool>() throws on a value that is not a boolean.
    if (dhcp != json.end() && !dhcp->is_boolean()) return false;
    out.dhcp = dhcp != json.end() && dhcp->get<bool>();
    return ReadText(json, "ip", out.ip) && ReadText(json, "netmask", out.netmask) &&
           ReadText(json, "gateway", out.gateway);
}

std::string InterfaceText(Ipv4 localAddress) {
    const std::string address = localAddress.ToString();
    const auto owner = FindInterfaceOwning(address);
    return owner ? owner->name + " (" + address + ")" : address;
}

// "2026-12-16T07:50:26.120Z" and "2026-12-16T07:50" compare as times when both lose the zone
// letter: every field has a fixed width.
std::string Comparable(std::string text) {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.pop_back();
    return text;
}

}  // namespace

const char* JournalEventName(JournalEvent event) {
    return kEventNames[static_cast<std::size_t>(event)];
}

// The match is exact, including case, and the position found is the enum value: "refused" is at
// index 3, which is JournalEvent::Refused.
std::optional<JournalEvent> ParseJournalEvent(const std::string& name) {
    for (std::size_t k = 0; k < std::size(kEventNames); ++k) {
        if (name == kEventNames[k]) return static_cast<JournalEvent>(k);
    }
    return std::nullopt;
}

// Leaves `at`, `result` and `reason` empty: Append fills in the time, and the other two are for
// the caller to set where they apply.
JournalEntry JournalEntryFor(JournalEvent event, const std::string& run, const ChangeTarget& target,
                             const NewSettings& settings, const std::string& charset) {
    const auto& info = target.record.info;
    JournalEntry entry;
    entry.event = event;
    entry.run = run;
    entry.mac = target.MacText();
    entry.name = ControlFreeText(DeviceNameText(info, charset));
    // Keeps the name's bytes as hex, since the display text above has been converted and stripped
    // of control characters.
    entry.nameHex = DeviceNameHex(info);
    entry.interfaceAddress = InterfaceText(target.localAddress);
    // The old settings are decoded from the device's own record; only a DHCP byte of exactly 1
    // counts as enabled.
    entry.before = {Ipv4::FromBytes(info.data() + info::kIpAddress).ToString(),
                    Ipv4::FromBytes(info.data() + info::kNetmask).ToString(),
                    Ipv4::FromBytes(info.data() + info::kGateway).ToString(), info[info::kDhcpEnabled] == 1};
    entry.after = {settings.ip.ToString(), settings.netmask.ToString(), settings.gateway.ToString(), settings.dhcp};
    return entry;
}

std::string JournalTimeNow() {
    return IsoUtcText(std::chrono::system_clock::now());
}

std::string NewRunId() {
    std::random_device source;
    std::uniform_int_distribution<unsigned> digit(0, 0xFFFF);
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%04x", digit(source));
    std::string time = JournalTimeNow();
    time.erase(std::remove_if(time.begin(), time.end(), [](char c) { return c == '-' || c == ':' || c == '.'; }),
               time.end());
    return time + "-" + suffix;
}

// Returns the object without a line end, which Append adds. Line breaks inside a value are escaped
// by the JSON writer, so an entry cannot spread over two lines.
std::string JournalLine(const JournalEntry& entry) {
    Json line{{"at", entry.at},           {"event", JournalEventName(entry.event)},
              {"run", entry.run},         {"mac", entry.mac},
              {"name", entry.name},       {"nameHex", entry.nameHex},
              {"interface", entry.interfaceAddress}, {"old", SettingsJson(entry.before)},
              {"new", SettingsJson(entry.after)}};
    if (!entry.result.empty()) line["result"] = entry.result;
    if (!entry.reason.empty()) line["reason"] = entry.reason;
    // Names from the network need not be UTF-8; the line must still be one valid JSON object.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<JournalEntry> ParseJournalLine(const std::string& line) {
    // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    JournalEntry entry;
    std::string event;
    // A missing "event" passes here with an empty name, which then matches no known event and
    // rejects the line below.
    if (!ReadText(json, "at", entry.at) || entry.at.empty() || !ReadText(json, "event", event)) return std::nullopt;
    const auto parsed = ParseJournalEvent(event);
    if (!parsed) return std::nullopt;
    entry.event = *parsed;
    for (auto [key, field] : {std::pair{"run", &entry.run}, std::pair{"mac", &entry.mac}, std::pair{"name", &entry.name},
                              std::pair{"nameHex", &entry.nameHex}, std::pair{"interface", &entry.interfaceAddress},
                              std::pair{"result", &entry.result}, std::pair{"reason", &entry.reason}}) {
        if (!ReadText(json, key, *field)) return std::nullopt;
    }
    // A missing "old" or "new" keeps the default settings; one that is present but malformed
    // rejects the whole line.
    for (auto [key, settings] : {std::pair{"old", &entry.before}, std::pair{"new", &entry.after}}) {
        const auto found = json.find(key);
        if (found != json.end() && !ReadSettings(*found, *settings)) return std::nullopt;
    }
    return entry;
}

bool IsJournalTime(const std::string& text) {
    // YYYY-MM-DD, then optionally THH:MM, :SS, .fraction, and Z.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
    const std::string body = Comparable(text);
    std::size_t i = 0;
    // A shorter text passes as a prefix, even one cut inside a field such as "2026-12-1"; the
    // length check below turns that away.
    for (; i < body.size() && i < sizeof kShape - 1; ++i) {
        const char want = kShape[i];
        if (want == 'd' ? !std::isdigit(static_cast<unsigned char>(body[i])) : body[i] != want) return false;
    }
    // Anything beyond the 19 characters of the shape must be a dot followed by at least one digit.
    if (i < body.size()) {
        if (body[i] != '.' || i + 1 >= body.size()) return false;
        for (++i; i < body.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(body[i]))) return false;
        }
    }
    // Only whole fields: the date, the minutes, the seconds.
    if (body.size() != 10 && body.size() != 16 && body.size() < 19) return false;
    const auto number = [&](std::size_t at) { return (body[at] - '0') * 10 + (body[at + 1] - '0'); };
    const int month = number(5), day = number(8);
    const int year = number(0) * 100 + number(2);
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes kDays. 2024-02-29 passes because the leap year raises
    // 28 to 29; 2026-02-29 fails.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    if (body.size() >= 16 && (number(11) > 23 || number(14) > 59)) return false;
    // 60 is a leap second.
    return body.size() < 19 || number(17) <= 60;
}

Journal::~Journal() = default;

bool Journal::Open(const std::string& path) {
    std::lock_guard guard(lock_);
    // Closing first means that a failure to make the folder leaves the journal closed, not still
    // writing to the previous file.
    file_.Close();
    path_ = path;
    std::error_code error;
    const auto folder = PathOfUtf8(path).parent_path();
    // A bare file name has no parent folder, and asking to create an empty path could report an
    // error.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
        error_ = "cannot make the folder " + Utf8OfPath(folder) + ": " + error.message();
        return false;
    }
    // Appending only: what was written is never rewritten, and two programs that write at once
    // never interleave within a line.
    if (const std::string reason = file_.Open(path); !reason.empty()) {
        error_ = "cannot open the journal " + path + ": " + reason;
        return false;
    }
    error_.clear();
    return true;
}

bool Journal::IsOpen() const {
    std::lock_guard guard(lock_);
    return file_.IsOpen();
}

std::string Journal::Error() const {
    std::lock_guard guard(lock_);
    // Returns a copy, so the text stays valid once the lock is released. A later successful Append
    // does not clear it; only a successful Open does.
    return error_;
}

bool Journal::Append(JournalEntry entry) {
    // Stamped before the lock is taken, so entries from different threads may land slightly out of
    // time order.
    if (entry.at.empty()) entry.at = JournalTimeNow();
    std::string line = JournalLine(entry) + "\n";
    std::lock_guard guard(lock_);
    if (!file_.IsOpen()) {
        // Keeps the reason a failed Open left behind, which says more than this general text.
        if (error_.empty()) error_ = "the journal is not open";
        return false;
    }
    // A crash mid-write (of this program or another) leaves a last line without its end; the
    // entry glued to it would be lost with it. Asked on every append, as another program may
    // have torn the file since it was opened.
    if (file_.EndsTorn()) line.insert(line.begin(), '\n');
    // One write per line, on the disk before the caller sends anything more: a crash loses at
    // most the line being written, which the reader then skips.
    const std::string reason = file_.Append(line);
    if (!reason.empty()) error_ = "cannot write the journal " + path_ + ": " + reason;
    return reason.empty();
}

JournalRead ReadJournal(const std::string& path, const std::string& since) {
    JournalRead read;
    std::ifstream file(PathOfUtf8(path), std::ios::binary);
    if (!file) {
        // A missing file is an empty journal, not an error.
        if (errno != ENOENT) read.error = "cannot read the journal " + path + ": " + std::strerror(errno);
        return read;
    }
    const std::string from = Comparable(since);
    std::string line;
    // Blank lines are counted too, so the number in a warning matches what an editor shows.
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty()) continue;
        auto entry = ParseJournalLine(line);
        if (!entry) {
            read.warnings.push_back("line " + std::to_string(number) + " of " + path +
                                    " is not a whole journal entry (torn by a crash?); skipped");
            continue;
        }
        // Compared as text, where a prefix sorts first: since "2026-12-16T07:50" keeps an entry at
        // 07:50:26.120 that day, while "2026-12-17" drops it. Later lines are still examined, as
        // the file need not be in strict time order.
        if (!from.empty() && Comparable(entry->at) < from) continue;
        read.entries.push_back(std::move(*entry));
    }
    // Tells a read failure from the normal end of the file; entries read before it are still
    // returned.
    if (file.bad()) read.error = "cannot read the journal " + path + ": " + std::strerror(errno);
    return read;
}

}  // namespace vexor
