/*
 * Takes stock of the recorders on a site and compares two such records. Both commands work on a
 * SiteSnapshot: the inventory takes it from a fresh search, adds the site's name, note and
 * journaled changes, and renders it as text; the comparison reads the older one from a file and
 * the newer one from a second file or a fresh search. Results go to standard output or a named
 * file, while errors and remarks go to standard error, so piped output holds nothing else. A
 * search that cannot run ends either command with kCheckNetwork.
 */
#include "site_commands.h"

#include "commands.h"
#include "device_output.h"
#include "frontend/journal_location.h"
#include "interface_output.h"
#include "platform/whole_file.h"
#include "workflow/change_journal.h"
#include "workflow/site_report.h"
#include "workflow/site_snapshot.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace vexor::cli {
namespace {

// The snapshot of a fresh search; nullopt, with the reason printed, when no search could run.
std::optional<SiteSnapshot> SearchSite(CliContext& context) {
    DeviceSearcher searcher(context.searchOptions);
    if (!RunSearch(searcher)) {
        std::cerr << "vexor-cli: Check network Failed!\n";
        PrintInterfaceErrors(std::cerr, searcher.InterfaceReports());
        return std::nullopt;
    }
    return SnapshotOfSearch(searcher);
}

// Gives each changed field a row of its own and names the recorder only on the first: with two
// changed fields, the second row starts with three blank cells.
void PrintDiffTable(std::ostream& out, const SnapshotDiff& diff) {
    std::vector<std::vector<std::string>> rows{{"CHANGE", "MAC", "NAME", "FIELD", "OLD", "NEW"}};
    for (const RecorderDifference& d : diff.differences) {
        // Names come from the network and from files: shown, never obeyed.
        const std::string name = PrintableText(d.name);
        // Without this row a difference that lists no fields would be counted in the total below
        // but not shown, since the field loop would add nothing.
        if (d.fields.empty()) {
            rows.push_back({DifferenceKindName(d.kind), PrintableText(d.mac), name, "", "", ""});
            continue;
        }
        for (std::size_t k = 0; k < d.fields.size(); ++k) {
            const FieldChange& f = d.fields[k];
            // A mode in the words of the other outputs; the JSON keeps the record's own.
            const auto shown = [&f](const std::string& value) {
                return PrintableText(f.field == "mode" ? SnapshotModeWords(value) : value);
            };
            rows.push_back({k == 0 ? DifferenceKindName(d.kind) : "", k == 0 ? PrintableText(d.mac) : "",
                            k == 0 ? name : "", f.field, shown(f.before), shown(f.after)});
        }
    }
    // The header is always the first row, so a size of 1 means no differences, and only the
    // summary line is printed.
    if (rows.size() > 1) PrintColumns(out, rows);
    out << diff.differences.size() << (diff.differences.size() == 1 ? " difference, " : " differences, ")
        << diff.unchanged << " unchanged\n";
}

}  // namespace

int RunInventoryCommand(CliContext& context, const InventoryArgs& args) {
    if (!args.since.empty() && !IsJournalTime(args.since)) {
        std::cerr << "vexor-cli: --since '" << PrintableText(args.since)
                  << "' is not a time: give a UTC time as 2026-12-16, 2026-12-16T07:50 or 2026-12-16T07:50:26Z\n";
        return kUsage;
    }
    // Without --since the period is this run: the changes made from now on, which for a
    // command that changes nothing are none.
    const std::string since = args.since.empty() ? JournalTimeNow() : args.since;
    std::optional<SiteSnapshot> site = SearchSite(context);
    if (!site) return kCheckNetwork;
    site->siteName = args.site;
    site->siteNote = args.note;
    if (const std::string path = JournalPath().toStdString(); !path.empty()) {
        JournalRead journal = ReadJournal(path, since);
        for (const auto& warning : journal.warnings) std::cerr << "vexor-cli: " << PrintableText(warning) << "\n";
        // A journal error does not fail the command: the inventory is still written, and the exit
        // code does not show the error.
        if (!journal.error.empty()) {
            std::cerr << "vexor-cli: " << PrintableText(journal.error) << "; the record has no changes\n";
        }
        site->changes = std::move(journal.entries);
    }
    const std::string text = SnapshotText(*site, args.format);
    if (args.output.empty()) {
        std::cout << text;
    } else if (const std::string error = WriteWholeFile(args.output, text); !error.empty()) {
        std::cerr << "vexor-cli: " << PrintableText(error) << "\n";
        return kUsage;
    }
    // Reached only once the output is written: an empty site still yields a record and kOk.
    if (site->recorders.empty()) std::cerr << "vexor-cli: no device answered; the record lists none\n";
    return kOk;
}

int RunDiffCommand(CliContext& context, const DiffArgs& args) {
    // Read before any search, so that an unreadable file fails at once.
    const SnapshotRead older = ReadSnapshotFile(args.older);
    if (!older.snapshot) {
        std::cerr << "vexor-cli: " << PrintableText(older.error) << "\n";
        return kUsage;
    }
    std::optional<SiteSnapshot> newer;
    if (!args.newer.empty()) {
        SnapshotRead read = ReadSnapshotFile(args.newer);
        if (!read.snapshot) {
            std::cerr << "vexor-cli: " << PrintableText(read.error) << "\n";
            return kUsage;
        }
        newer = std::move(read.snapshot);
    } else {
        newer = SearchSite(context);
        if (!newer) return kCheckNetwork;
    }
    // Both snapshots are present here, as each path that lacks one has returned above.
    const SnapshotDiff diff = DiffSnapshots(*older.snapshot, *newer);
    if (args.format == "json") {
        std::cout << DiffJson(diff);
    } else {
        PrintDiffTable(std::cout, diff);
    }
    return diff.differences.empty() ? kOk : kSitesDiffer;
}

}  // namespace vexor::cli
