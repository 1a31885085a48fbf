/*
 * Prints the stored change journal to standard output, as an aligned table or as one JSON line per
 * entry. The command checks the time filter, then the journal's path, then reads; the first of
 * these to fail ends it with a message on standard error and kUsage. Warnings from the read also
 * go to standard error, so they don't mix with the entries. Both formats neutralise control
 * characters, the table cell by cell and the JSON on the finished line.
 */
#include "commands.h"

#include "device_output.h"
#include "frontend/journal_location.h"
#include "workflow/change_journal.h"

#include <iostream>
#include <string>
#include <vector>

namespace vexor::cli {
namespace {

// "10.61.0.21/255.255.255.0 gw 10.61.0.1", "DHCP" (the mode's word in every output), or empty
// where the entry has none.
std::string SettingsText(const JournalSettings& settings) {
    // DHCP wins over any address stored beside it, which is then not shown.
    if (settings.dhcp) return "DHCP";
    if (settings.ip.empty()) return {};
    std::string text = settings.ip;
    if (!settings.netmask.empty()) text += "/" + settings.netmask;
    if (!settings.gateway.empty() && settings.gateway != "0.0.0.0") text += " gw " + settings.gateway;
    return text;
}

std::string ChangeText(const JournalEntry& entry) {
    const std::string before = SettingsText(entry.before);
    const std::string after = SettingsText(entry.after);
    if (before.empty() && after.empty()) return {};
    // One known side is enough for a text: an entry without old settings reads "? -> DHCP".
    return (before.empty() ? "?" : before) + " -> " + (after.empty() ? "?" : after);
}

// JSON keeps C1 controls (U+0080..U+009F) and DEL as raw bytes, and some terminals act on
// U+009B as on an escape. Written as \u escapes they mean the same to any JSON reader.
std::string EscapeRawControls(const std::string& line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        // At the end of the line `next` is 0, outside the range tested below, so a last 0xC2 is
        // copied as it is.
        const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            const unsigned code = byte == 0x7F ? byte : next;
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
            // The second byte is already part of the escape; copied as well, it would leave a
            // stray continuation byte.
            if (byte == 0xC2) ++i;
            continue;
        }
        out += line[i];
    }
    return out;
}

void PrintJournalTable(std::ostream& out, const std::vector<JournalEntry>& entries) {
    std::vector<std::vector<std::string>> rows{{"TIME", "EVENT", "MAC", "NAME", "OLD -> NEW", "RESULT", "REASON"}};
    for (const auto& entry : entries) {
        // The journal holds what the network said: names and reasons are shown, never obeyed.
        rows.push_back({PrintableText(entry.at), JournalEventName(entry.event), PrintableText(entry.mac),
                        PrintableText(entry.name), PrintableText(ChangeText(entry)), PrintableText(entry.result),
                        PrintableText(entry.reason)});
    }
    PrintColumns(out, rows);
}

}  // namespace

int RunJournalCommand(const JournalArgs& args) {
    if (!args.since.empty() && !IsJournalTime(args.since)) {
        std::cerr << "vexor-cli: --since '" << PrintableText(args.since)
                  << "' is not a time: give a UTC time as 2026-12-16, 2026-12-16T07:50 or 2026-12-16T07:50:26Z\n";
        return kUsage;
    }
    const std::string path = JournalPath().toStdString();
    if (path.empty()) {
        std::cerr << "vexor-cli: the system names no data folder, so there is no journal of changes\n";
        return kUsage;
    }
    const JournalRead read = ReadJournal(path, args.since);
    if (!read.error.empty()) {
        std::cerr << "vexor-cli: " << PrintableText(read.error) << "\n";
        return kUsage;
    }
    for (const auto& warning : read.warnings) {
        std::cerr << "vexor-cli: " << PrintableText(warning) << "\n";
    }
    // No entries is a success with empty output: not even the table's heading is printed.
    if (read.entries.empty()) return kOk;
    if (args.format == "jsonl") {
        for (const auto& entry : read.entries) std::cout << EscapeRawControls(JournalLine(entry)) << '\n';
    } else {
        PrintJournalTable(std::cout, read.entries);
    }
    return kOk;
}

}  // namespace vexor::cli
