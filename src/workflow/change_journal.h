#pragma once

#include "platform/append_file.h"
#include "workflow/change_target.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// The durable record of every change: one JSON object per line, appended as things happen,
// flushed and synced before the caller goes on, never rewritten.
//
// Each line: {"at": "2026-12-16T07:50:26.120Z", "event": ..., "run": ..., "mac": ..., "name": ...,
// "nameHex": ..., "interface": ..., "old": {"ip","netmask","gateway","dhcp"},
// "new": {...}, "result": ..., "reason": ...}; result and reason only where they apply.
enum class JournalEvent {
    Planned,
    Sent,
    Accepted,
    Refused,
    NotAnswered,
    Verified,
    AcceptedNotSeen,
    Conflict,
    Cancelled,
    Interrupted,
};

const char* JournalEventName(JournalEvent event);
std::optional<JournalEvent> ParseJournalEvent(const std::string& name);

struct JournalSettings {
    std::string ip, netmask, gateway;
    bool dhcp = false;
};

struct JournalEntry {
    std::string at;  // UTC, ISO 8601 with milliseconds
    JournalEvent event = JournalEvent::Planned;
    std::string run;
    std::string mac;
    std::string name;     // display text
    std::string nameHex;  // the name's bytes on the wire, as hex
    std::string interfaceAddress;
    JournalSettings before;
    JournalSettings after;
    std::string result;  // empty where it does not apply
    std::string reason;
};

// The entry of an event of one change: who, from what, to what.
JournalEntry JournalEntryFor(JournalEvent event, const std::string& run, const ChangeTarget& target,
                             const NewSettings& settings, const std::string& charset);

// A new run id: the time and a random part, unique enough to tell runs apart.
std::string NewRunId();

// The current time as the journal writes it.
std::string JournalTimeNow();

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens the file for appending, making its folder when needed; false with `Error()` set.
    bool Open(const std::string& path);
    bool IsOpen() const;
    const std::string& Path() const { return path_; }
    // Stamps the entry with the current time when it has none, appends it, syncs. False when
    // it could not be written (the reason in Error()); thread-safe.
    bool Append(JournalEntry entry);
    std::string Error() const;

private:
    mutable std::mutex lock_;
    AppendFile file_;
    std::string path_;
    std::string error_;
};

struct JournalRead {
    std::vector<JournalEntry> entries;
    std::vector<std::string> warnings;  // lines skipped and why, with their number
    std::string error;                  // the file could not be read at all (a missing file is no error)
};

// The entries at or after `since` (ISO 8601; empty: all), in the file's order. A torn or
// unreadable line is skipped with a warning.
JournalRead ReadJournal(const std::string& path, const std::string& since = {});

// Whether text is an ISO 8601 UTC time that `since` accepts ("2026-12-16", "2026-12-16T07:50",
// "2026-12-16T07:50:26Z", with or without fractions).
bool IsJournalTime(const std::string& text);

std::string JournalLine(const JournalEntry& entry);
std::optional<JournalEntry> ParseJournalLine(const std::string& line);

}  // namespace vexor
