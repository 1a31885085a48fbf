#pragma once

#include "discovery/device_searcher.h"
#include "discovery/device_view.h"
#include "discovery/interface_report.h"
#include "workflow/change_journal.h"

#include <optional>
#include <string>
#include <vector>

namespace vexor {

// The snapshot format this program writes; a reader refuses a newer one, whose fields it
// cannot know. docs/site-format.md describes the fields.
inline constexpr int kSnapshotSchema = 1;

// One recorder as a snapshot keeps it. Texts, so that a snapshot reads the same on any machine
// and in any later version.
struct SnapshotRecorder {
    std::string mac;
    std::string name;     // display text, control characters replaced
    std::string nameHex;  // the name's bytes on the wire
    std::string model;
    std::string ip, netmask, gateway;
    std::string mode;  // "static", "dhcp", "pppoe" or "none"
    int webPort = 0;
    int protocol = 0;       // the protocol version it answered with
    std::string interface;  // the local address it answered through
    bool listed = false;    // of the models the lists show by default

    bool operator==(const SnapshotRecorder&) const = default;
};

// One IPv4 address of the machine that took the snapshot, and what the search did with it.
struct SnapshotInterface {
    std::string name;     // the network device; empty for an address no interface carries
    std::string address;  // dotted IPv4 text
    std::string netmask;
    bool searched = false;
    std::string skipped;  // why not, where it was not searched ("down", "no carrier", ...)
    std::string error;    // a bind or send that failed
    int replies = 0;

    bool operator==(const SnapshotInterface&) const = default;
};

struct SiteSnapshot {
    int schema = kSnapshotSchema;
    std::string takenAt;  // UTC, ISO 8601
    std::string siteName, siteNote;
    std::string host;
    std::vector<SnapshotInterface> interfaces;
    std::vector<SnapshotRecorder> recorders;  // one per hardware address, in the search's order
    std::vector<JournalEntry> changes;        // the journal's entries of the snapshot's period
};

SnapshotRecorder RecorderOfView(const DeviceView& view);
// The mode as a snapshot file writes it: "static", "dhcp", "pppoe" or "none".
const char* SnapshotModeWord(AddressMode mode);
// A snapshot file's mode word read back; nothing for a word this version does not know.
std::optional<AddressMode> SnapshotMode(const std::string& word);
// A snapshot's mode in the words of the lists (ModeWords): "Static IP", "DHCP", "PPPoE" or
// "none"; a word this version does not know stays as it is.
std::string SnapshotModeWords(const std::string& mode);
SnapshotInterface InterfaceOfReport(const InterfaceReport& report);

// The snapshot of a finished search: every device of its table, every interface of its plan,
// this machine's host name, taken now. No site, no changes: the caller adds what it knows.
SiteSnapshot SnapshotOfSearch(const DeviceSearcher& searcher);

// A snapshot as one JSON document, two-space indented, keys in the documented order.
std::string SnapshotJson(const SiteSnapshot& snapshot);

struct SnapshotRead {
    std::optional<SiteSnapshot> snapshot;
    std::string error;  // why the text is no snapshot this program can read
};
SnapshotRead ParseSnapshot(const std::string& text);
// Reads and parses a file of at most 64 MiB; the error names the file.
SnapshotRead ReadSnapshotFile(const std::string& path);

// What differs between two snapshots, recorder by recorder (by hardware address).
struct FieldChange {
    std::string field;  // the snapshot's field name: "ip", "name", ...
    std::string before, after;

    bool operator==(const FieldChange&) const = default;
};
struct RecorderDifference {
    enum class Kind { Added, Missing, Changed };
    Kind kind = Kind::Changed;
    std::string mac;
    std::string name;                 // as the newer snapshot has it (the older one for Missing)
    std::vector<FieldChange> fields;  // Changed only, in the documented field order
};
struct SnapshotDiff {
    std::vector<RecorderDifference> differences;  // the older snapshot's order, then the added ones
    int unchanged = 0;
};

const char* DifferenceKindName(RecorderDifference::Kind kind);  // "added", "missing", "changed"

// Compares the recorders' settings and identity, not how they were heard: the interface and
// protocol a reply came by differ with the machine that searched, not with the site.
SnapshotDiff DiffSnapshots(const SiteSnapshot& older, const SiteSnapshot& newer);

// The differences as a JSON array: {"mac", "change", "name", "fields": {field: [old, new]}}.
std::string DiffJson(const SnapshotDiff& diff);

}  // namespace vexor
