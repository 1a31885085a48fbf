/*
 * Turns a finished device search into a snapshot of the site, writes it as JSON, reads it back and
 * works out what differs between two snapshots. Data runs from the searcher's reports and views
 * into plain structs, and from those through small JSON helpers to text; parsing takes the same
 * way back, with a size-limited file read in front of it. Reading stops at the first malformed
 * part it meets and then returns a reason and no snapshot, not a partly filled one. The comparison
 * works on the structs alone, so it takes a fresh search and a file read back alike. Nothing here
 * keeps state between calls.
 */
#include "workflow/site_snapshot.h"

#include "discovery/accessors.h"
#include "platform/file_path.h"
#include "platform/host_name.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace vexor {
namespace {

using Json = nlohmann::ordered_json;

// Larger than any site: a snapshot of 50,000 recorders is about 25 MiB.
constexpr std::streamsize kLargestSnapshot = 64 * 1024 * 1024;

// Json is the ordered variant, so the order of this list is the order of the keys in the file.
// Every field is written, empty texts included.
Json RecorderJson(const SnapshotRecorder& r) {
    return Json{{"mac", r.mac},         {"name", r.name},         {"nameHex", r.nameHex},   {"model", r.model},
                {"ip", r.ip},           {"netmask", r.netmask},   {"gateway", r.gateway},   {"mode", r.mode},
                {"webPort", r.webPort}, {"protocol", r.protocol}, {"interface", r.interface}, {"listed", r.listed}};
}

Json InterfaceJson(const SnapshotInterface& i) {
    Json json{{"name", i.name}, {"address", i.address}, {"netmask", i.netmask}, {"searched", i.searched}};
    // The two optional texts are left out when empty, and InterfaceOf then reads them back as
    // empty. They are added before "replies" because insertion order is file order.
    if (!i.skipped.empty()) json["skipped"] = i.skipped;
    if (!i.error.empty()) json["error"] = i.error;
    json["replies"] = i.replies;
    return json;
}

// Each reader takes one field; false when it is there but of another type. Absent fields keep
// their defaults, as docs/site-format.md allows for the optional ones; the required ones are
// checked by the caller.
bool Take(const Json& json, const char* key, std::string& out) {
    const auto found = json.find(key);
    if (found == json.end()) return true;
    if (!found->is_string()) return false;
    out = found->get<std::string>();
    return true;
}
bool Take(const Json& json, const char* key, int& out) {
    const auto found = json.find(key);
    if (found == json.end()) return true;
    // A number with a fraction or exponent, such as 80.0, is held as floating point and so is
    // refused here.
    if (!found->is_number_integer()) return false;
    const auto value = found->get<std::int64_t>();
    // An unsigned value too large for int64 comes out of the conversion negative:
    // 18446744073709551615 becomes -1 and is refused with the real negatives. The upper limit
    // keeps the cast to int exact.
    if (value < 0 || value > 0x7FFFFFFF) return false;
    out = static_cast<int>(value);
    return true;
}
bool Take(const Json& json, const char* key, bool& out) {
    const auto found = json.find(key);
    if (found == json.end()) return true;
    if (!found->is_boolean()) return false;
    out = found->get<bool>();
    return true;
}

// Only "mac" is required. It must be present, a text and not empty, because the comparison finds
// recorders by it; any other absent field keeps the struct's default.
std::optional<SnapshotRecorder> RecorderOf(const Json& json) {
    SnapshotRecorder r;
    if (!json.is_object() || !json.contains("mac")) return std::nullopt;
    // The chain stops at the first field of a wrong type, leaving r half filled; it is dropped
    // below and never reaches the caller.
    const bool ok = Take(json, "mac", r.mac) && Take(json, "name", r.name) && Take(json, "nameHex", r.nameHex) &&
                    Take(json, "model", r.model) && Take(json, "ip", r.ip) && Take(json, "netmask", r.netmask) &&
                    Take(json, "gateway", r.gateway) && Take(json, "mode", r.mode) &&
                    Take(json, "webPort", r.webPort) && Take(json, "protocol", r.protocol) &&
                    Take(json, "interface", r.interface) && Take(json, "listed", r.listed);
    if (!ok || r.mac.empty()) return std::nullopt;
    return r;
}

// No field is required here: an empty object gives an interface with all defaults, and only a
// non-object or a field of the wrong type is refused.
std::optional<SnapshotInterface> InterfaceOf(const Json& json) {
    SnapshotInterface i;
    if (!json.is_object()) return std::nullopt;
    const bool ok = Take(json, "name", i.name) && Take(json, "address", i.address) &&
                    Take(json, "netmask", i.netmask) && Take(json, "searched", i.searched) &&
                    Take(json, "skipped", i.skipped) && Take(json, "error", i.error) &&
                    Take(json, "replies", i.replies);
    if (!ok) return std::nullopt;
    return i;
}

// Leaves the snapshot unset, which is how callers tell a refusal from a result; the error text
// only explains it.
SnapshotRead Refused(std::string why) {
    SnapshotRead read;
    read.error = std::move(why);
    return read;
}

// The fields a difference is judged by, in the order it lists them.
struct ComparedField {
    const char* name;
    std::string (*text)(const SnapshotRecorder&);
};
// Names are judged by nameHex where there is one, so two names that differ only in bytes the
// display text replaces still count as changed. The text stands in when nameHex is empty. Each
// entry's name is also the key DiffJson writes, and "name" and "webPort" get special treatment by
// that spelling further on, so renaming one here means changing it there too.
constexpr ComparedField kCompared[] = {
    {"name", [](const SnapshotRecorder& r) { return r.nameHex.empty() ? r.name : r.nameHex; }},
    {"model", [](const SnapshotRecorder& r) { return r.model; }},
    {"ip", [](const SnapshotRecorder& r) { return r.ip; }},
    {"netmask", [](const SnapshotRecorder& r) { return r.netmask; }},
    {"gateway", [](const SnapshotRecorder& r) { return r.gateway; }},
    {"mode", [](const SnapshotRecorder& r) { return r.mode; }},
    {"webPort", [](const SnapshotRecorder& r) { return std::to_string(r.webPort); }},
};

}  // namespace

// Name and model are cleaned of control characters for display, while nameHex is copied untouched,
// so the exact name is not lost by the cleaning.
SnapshotRecorder RecorderOfView(const DeviceView& view) {
    SnapshotRecorder r;
    r.mac = view.mac;
    r.name = ControlFreeText(view.name);
    r.nameHex = view.nameHex;
    r.model = ControlFreeText(view.model);
    r.ip = view.ip;
    r.netmask = view.netmask;
    r.gateway = view.gateway;
    r.mode = SnapshotModeWord(view.mode);
    r.webPort = view.webPort;
    r.protocol = view.protocolVersion;
    r.interface = view.localAddress;
    r.listed = view.isRecorder;
    return r;
}

const char* SnapshotModeWord(AddressMode mode) {
    switch (mode) {
        case AddressMode::Static:
            return "static";
        case AddressMode::Dhcp:
            return "dhcp";
        case AddressMode::Pppoe:
            return "pppoe";
        case AddressMode::None:
            // Leaves the switch for the shared return, so a value outside the enumeration also
            // reads "none". Without a default label, a compiler that checks switches can point out
            // a mode added later.
            break;
    }
    return "none";
}

std::optional<AddressMode> SnapshotMode(const std::string& word) {
    // Searches by the words SnapshotModeWord gives, so reading and writing cannot drift apart in
    // spelling. A new mode has to be added to this list as well, or its word is written but not
    // recognised when read. The match is exact: "DHCP" is not "dhcp".
    for (const AddressMode mode : {AddressMode::None, AddressMode::Static, AddressMode::Dhcp, AddressMode::Pppoe}) {
        if (word == SnapshotModeWord(mode)) return mode;
    }
    return std::nullopt;
}

std::string SnapshotModeWords(const std::string& mode) {
    const auto known = SnapshotMode(mode);
    return known ? ModeWords(*known) : mode;
}

SnapshotInterface InterfaceOfReport(const InterfaceReport& report) {
    SnapshotInterface i;
    i.name = report.name;
    i.address = report.address;
    i.netmask = report.netmask;
    i.searched = report.searched;
    // The reason is taken only for an interface that was not searched; for a searched one the text
    // stays empty and InterfaceJson omits the key.
    i.skipped = report.searched ? std::string() : SkipReasonText(report.reason);
    i.error = report.error;
    // Replies of both protocol versions are added up: 3 of one and 2 of the other are stored as 5.
    i.replies = static_cast<int>(report.repliesV1 + report.repliesV3);
    return i;
}

SiteSnapshot SnapshotOfSearch(const DeviceSearcher& searcher) {
    SiteSnapshot snapshot;
    snapshot.takenAt = JournalTimeNow();
    snapshot.host = HostName();
    for (const InterfaceReport& report : searcher.InterfaceReports()) {
        snapshot.interfaces.push_back(InterfaceOfReport(report));
    }
    for (const DeviceView& view : ViewsOfSearch(searcher)) snapshot.recorders.push_back(RecorderOfView(view));
    return snapshot;
}

std::string SnapshotJson(const SiteSnapshot& snapshot) {
    Json json{{"schema", snapshot.schema}, {"takenAt", snapshot.takenAt}};
    // Made an object explicitly because a default Json is null, which ParseSnapshot would refuse
    // for "site". Without a name or note it is written as {}.
    Json site = Json::object();
    if (!snapshot.siteName.empty()) site["name"] = snapshot.siteName;
    if (!snapshot.siteNote.empty()) site["note"] = snapshot.siteNote;
    json["site"] = site;
    Json interfaces = Json::array();
    for (const SnapshotInterface& i : snapshot.interfaces) interfaces.push_back(InterfaceJson(i));
    json["machine"] = Json{{"host", snapshot.host}, {"interfaces", interfaces}};
    // An explicit array for the same reason: a search that found nothing must give [] and not
    // null, since the reader insists on an array.
    Json recorders = Json::array();
    for (const SnapshotRecorder& r : snapshot.recorders) recorders.push_back(RecorderJson(r));
    json["recorders"] = recorders;
    Json changes = Json::array();
    // The journal's own line format, so that a change reads the same in both places.
    for (const JournalEntry& entry : snapshot.changes) changes.push_back(Json::parse(JournalLine(entry)));
    json["changes"] = changes;
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw and lose the whole document. Other non-ASCII text is written as it is, not as escapes.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

SnapshotRead ParseSnapshot(const std::string& text) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Refused("empty: not a site snapshot");
    // With exceptions turned off, a syntax error gives a discarded value, which the next line
    // turns into a refusal.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return Refused("not JSON");
    if (!json.is_object() || !json.contains("schema") || !json.contains("recorders")) {
        return Refused("not a site snapshot (no \"schema\" and \"recorders\")");
    }
    SiteSnapshot snapshot;
    // The version is settled before any other field is read, so a file of a newer schema is
    // reported as newer and not as malformed because a field changed its type.
    if (!Take(json, "schema", snapshot.schema) || snapshot.schema < 1) return Refused("\"schema\" is not a version number");
    if (snapshot.schema > kSnapshotSchema) {
        return Refused("written in schema " + std::to_string(snapshot.schema) + ", newer than this program reads (" +
                       std::to_string(kSnapshotSchema) + ")");
    }
    if (!Take(json, "takenAt", snapshot.takenAt)) return Refused("\"takenAt\" is not a text");
    if (const auto site = json.find("site"); site != json.end()) {
        if (!site->is_object() || !Take(*site, "name", snapshot.siteName) || !Take(*site, "note", snapshot.siteNote)) {
            return Refused("\"site\" is not an object of texts");
        }
    }
    if (const auto machine = json.find("machine"); machine != json.end()) {
        if (!machine->is_object() || !Take(*machine, "host", snapshot.host)) return Refused("\"machine\" is malformed");
        if (const auto list = machine->find("interfaces"); list != machine->end()) {
            if (!list->is_array()) return Refused("\"machine.interfaces\" is not an array");
            for (const Json& item : *list) {
                std::optional<SnapshotInterface> i = InterfaceOf(item);
                if (!i) return Refused("an interface of \"machine.interfaces\" is malformed");
                snapshot.interfaces.push_back(std::move(*i));
            }
        }
    }
    // On a const object operator[] requires the key to exist; the contains check above guarantees
    // that.
    const Json& recorders = json["recorders"];
    if (!recorders.is_array()) return Refused("\"recorders\" is not an array");
    // The comparison goes by hardware address: a record naming one twice says two things of it.
    std::map<std::string, std::size_t> listedAt;
    for (std::size_t k = 0; k < recorders.size(); ++k) {
        std::optional<SnapshotRecorder> r = RecorderOf(recorders[k]);
        if (!r) return Refused("recorder " + std::to_string(k + 1) + " is malformed (a \"mac\" and typed fields)");
        std::string key = r->mac;
        // Only the lookup key is lower-cased, so AA:BB and aa:bb count as one address while the
        // recorder keeps its own spelling. The lambda takes unsigned char because tolower is
        // undefined for negative values.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        // emplace leaves an existing entry alone, so at->second is still the first recorder's
        // position, counted from 1. If the second and fifth recorders share an address, the
        // message says that recorder 5 repeats recorder 2.
        if (const auto [at, added] = listedAt.emplace(key, k + 1); !added) {
            return Refused("recorder " + std::to_string(k + 1) + " repeats the hardware address " + r->mac +
                           " of recorder " + std::to_string(at->second) + "; a record lists each recorder once");
        }
        snapshot.recorders.push_back(std::move(*r));
    }
    if (const auto changes = json.find("changes"); changes != json.end()) {
        if (!changes->is_array()) return Refused("\"changes\" is not an array");
        for (const Json& item : *changes) {
            // The journal's parser takes a line of text, so the item is turned back into one; dump
            // without an indent gives a single line.
            std::optional<JournalEntry> entry = ParseJournalLine(item.dump());
            if (!entry) return Refused("a change of \"changes\" is not a journal entry");
            snapshot.changes.push_back(std::move(*entry));
        }
    }
    SnapshotRead read;
    read.snapshot = std::move(snapshot);
    return read;
}

SnapshotRead ReadSnapshotFile(const std::string& path) {
    std::ifstream file(PathOfUtf8(path), std::ios::binary);
    if (!file) return Refused("cannot read " + path + ": " + std::strerror(errno));
    // One byte more than the limit, so that the count read tells a file of exactly 67108864 bytes,
    // which is accepted, from a longer one. The whole buffer is allocated whatever the file's
    // size.
    std::string text(static_cast<std::size_t>(kLargestSnapshot) + 1, '\0');
    file.read(text.data(), kLargestSnapshot + 1);
    // A file shorter than the buffer sets the fail and end-of-file bits, which is the normal case
    // here; only bad() marks a real read error.
    if (file.bad()) return Refused("cannot read " + path + ": " + std::strerror(errno));
    if (file.gcount() > kLargestSnapshot) return Refused(path + " is larger than 64 MiB: not a site snapshot");
    // Cuts off the unused zero bytes, which the parser would otherwise meet after the document and
    // reject.
    text.resize(static_cast<std::size_t>(file.gcount()));
    SnapshotRead read = ParseSnapshot(text);
    if (!read.snapshot) read.error = path + ": " + read.error;
    return read;
}

const char* DifferenceKindName(RecorderDifference::Kind kind) {
    switch (kind) {
        case RecorderDifference::Kind::Added:
            return "added";
        case RecorderDifference::Kind::Missing:
            return "missing";
        case RecorderDifference::Kind::Changed:
            return "changed";
    }
    return "";
}

// Walks the older snapshot first, then the newer one for what is left. With A, B, C before and C
// (new ip), D, A after, the result is B missing, C changed, D added, and unchanged is 1 for A.
SnapshotDiff DiffSnapshots(const SiteSnapshot& older, const SiteSnapshot& newer) {
    std::map<std::string, const SnapshotRecorder*> now;
    // The map points into newer.recorders, which must stay unmodified while it is used. Of two
    // entries with one address the first wins.
    for (const SnapshotRecorder& r : newer.recorders) now.emplace(r.mac, &r);
    SnapshotDiff diff;
    std::set<std::string> seenBefore;
    for (const SnapshotRecorder& before : older.recorders) {
        // A repeated address is skipped so that it is neither reported nor counted twice.
        // ParseSnapshot refuses such files, but a snapshot may also be built without it.
        if (!seenBefore.insert(before.mac).second) continue;
        const auto found = now.find(before.mac);
        if (found == now.end()) {
            diff.differences.push_back({RecorderDifference::Kind::Missing, before.mac, before.name, {}});
            continue;
        }
        const SnapshotRecorder& after = *found->second;
        // Built up front and kept only if some field differs; otherwise it is dropped and just the
        // count goes up.
        RecorderDifference changed{RecorderDifference::Kind::Changed, after.mac, after.name, {}};
        for (const ComparedField& field : kCompared) {
            std::string was = field.text(before);
            std::string is = field.text(after);
            if (was == is) continue;
            // A name is compared by its bytes but shown as text.
            if (std::string_view(field.name) == "name") {
                was = before.name;
                is = after.name;
            }
            changed.fields.push_back({field.name, was, is});
        }
        if (changed.fields.empty()) {
            ++diff.unchanged;
        } else {
            diff.differences.push_back(std::move(changed));
        }
    }
    std::set<std::string> added;
    for (const SnapshotRecorder& r : newer.recorders) {
        // The second test runs only for addresses the older snapshot lacks, and its insert lets
        // each of them through once.
        if (seenBefore.count(r.mac) == 0 && added.insert(r.mac).second) {
            diff.differences.push_back({RecorderDifference::Kind::Added, r.mac, r.name, {}});
        }
    }
    return diff;
}

// No differences give an empty array. Only changed recorders carry a "fields" key; added and
// missing ones have just address, kind and name.
std::string DiffJson(const SnapshotDiff& diff) {
    Json list = Json::array();
    for (const RecorderDifference& d : diff.differences) {
        Json item{{"mac", d.mac}, {"change", DifferenceKindName(d.kind)}, {"name", d.name}};
        if (d.kind == RecorderDifference::Kind::Changed) {
            Json fields = Json::object();
            for (const FieldChange& f : d.fields) {
                // Numbers stay numbers, so that a script compares them as the snapshot has them.
                if (f.field == "webPort") {
                    // Turns "80" and "8080" into [80, 8080]. stoi throws on text that is not a
                    // number, so a diff built by hand must hold digits here, as DiffSnapshots does
                    // through to_string.
                    fields[f.field] = Json::array({std::stoi(f.before), std::stoi(f.after)});
                } else {
                    fields[f.field] = Json::array({f.before, f.after});
                }
            }
            item["fields"] = fields;
        }
        list.push_back(item);
    }
    return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vexor
