/*
 * Renders a site snapshot as CSV, as a single HTML page or, for other format names, through
 * SnapshotJson. Both renderers here append to one string from top to bottom. Text cells of the CSV
 * pass through SheetCell, while texts for the page must go through HtmlEscape before they reach
 * Row, which writes them as given. For the table of changes, ChangeLines first folds the journal
 * entries into one line per run and recorder, and SettingsText and ResultText then word each line.
 */
#include "workflow/site_report.h"

#include "discovery/device_view.h"
#include "workflow/plan_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace vexor {
namespace {

// A cell as a spreadsheet should show it. A control character would end a field or a row for
// whoever reads it: each one, tab and carriage return among them, becomes a space. A cell that
// begins with =, +, - or @ would be run as a formula (a name from the network is anybody's
// text), also after leading blanks, which some spreadsheets drop: such a cell gets the leading
// apostrophe that makes it text.
std::string SheetCell(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Where char is signed, the bytes of a UTF-8 letter are negative; without the cast they
        // would count as below 0x20 and turn into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    // This has to follow the replacement above: a tab before "=1+1" is a space by now and is
    // skipped, so the "=" is found. The apostrophe still goes to the very front, before the
    // blanks. An empty or all-blank cell has no first character and stays as it is.
    const std::size_t first = out.find_first_not_of(' ');
    if (first != std::string::npos && std::string_view("=+-@").find(out[first]) != std::string_view::npos) {
        out.insert(0, 1, '\'');
    }
    return CsvField(out);
}

// "2026-12-16T07:50:26.120Z" as "2026-12-16 07:50:26": the page says the zone once.
std::string TimeText(const std::string& iso) {
    // The length test comes first so that index 10 exists. Characters 0 to 9 are the date and 11
    // to 18 the time; the fraction and the zone are dropped. Text of another shape is returned
    // unchanged rather than cut.
    if (iso.size() < 19 || iso[10] != 'T') return iso;
    return iso.substr(0, 10) + ' ' + iso.substr(11, 8);
}

// DHCP is tested first, so an address stored beside it is not shown. Without DHCP, an empty
// address gives "-", and an empty gateway drops only its own part.
std::string SettingsText(const JournalSettings& s) {
    if (s.dhcp) return "DHCP";
    if (s.ip.empty()) return "-";
    return s.ip + " / " + s.netmask + (s.gateway.empty() ? std::string() : ", gateway " + s.gateway);
}

// The words of the last journal event of a change: how it ended.
const char* OutcomeWords(JournalEvent event) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new event here.
    switch (event) {
        case JournalEvent::Planned:
            return "planned, not sent";
        case JournalEvent::Sent:
            return "sent, no answer recorded";
        case JournalEvent::Accepted:
            return "accepted, not verified";
        case JournalEvent::Refused:
            return "refused";
        case JournalEvent::NotAnswered:
            return "not answered";
        case JournalEvent::Verified:
            return "verified";
        case JournalEvent::AcceptedNotSeen:
            return "accepted, not seen at the new address";
        case JournalEvent::Conflict:
            return "conflict";
        case JournalEvent::Cancelled:
            return "cancelled";
        case JournalEvent::Interrupted:
            return "interrupted";
    }
    return "";
}

// The outcome and its reason. A reason that starts with the outcome's own word says it once
// ("interrupted: the recorder accepted ...", not "interrupted: Interrupted: ...").
std::string ResultText(JournalEvent event, const std::string& reason) {
    const std::string words = OutcomeWords(event);
    if (reason.empty()) return words;
    const std::string prefix = words + ": ";
    // The size test keeps std::equal from reading past the end of the reason and makes sure
    // something is left after the cut. With Refused, the prefix "refused: " has 9 characters:
    // "Refused: bad netmask" becomes "refused: bad netmask", while a reason of just those 9
    // characters is not longer than the prefix and is appended whole.
    const bool repeats =
        reason.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), reason.begin(), [](char a, char b) {
            // std::tolower is undefined for negative values other than EOF, hence the casts.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    return prefix + (repeats ? reason.substr(prefix.size()) : reason);
}

// One change: the run and recorder it belongs to, from its first entry's settings to its last
// entry's outcome.
struct ChangeLine {
    // Both pointers refer to elements of the vector given to ChangeLines, so a line is valid only
    // while that vector lives and is not changed. For a change with a single entry they are equal.
    const JournalEntry* first;
    const JournalEntry* last;
};
std::vector<ChangeLine> ChangeLines(const std::vector<JournalEntry>& entries) {
    std::vector<ChangeLine> lines;
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    for (const JournalEntry& entry : entries) {
        // The index maps run and hardware address to a position in lines. The size passed here is
        // the position a new line is about to take; for a known key emplace ignores it. Entries A,
        // B, A thus give two lines in order of first appearance, and the line of A ends at its
        // second entry. Last means last in the vector: the times are not compared.
        const auto [it, fresh] = index.emplace(std::pair{entry.run, entry.mac}, lines.size());
        if (fresh) {
            lines.push_back({&entry, &entry});
        } else {
            lines[it->second].last = &entry;
        }
    }
    return lines;
}

// SnapshotHtml puts this into the style element unescaped, so it must not contain a closing style
// tag. The class names must match those passed to Row, and the phone layout depends on the
// data-label attribute Row writes, since the table head is hidden there.
constexpr char kStyle[] = R"(
body { font-family: system-ui, sans-serif; margin: 1.5rem; color: #111; line-height: 1.35; }
h1 { font-size: 1.5rem; margin: 0 0 .25rem; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 .5rem; border-bottom: 1px solid #999; }
p.note { white-space: pre-wrap; }
.meta { color: #444; }
table { border-collapse: collapse; width: 100%; font-size: .85rem; }
th, td { border: 1px solid #bbb; padding: .25rem .4rem; text-align: left; vertical-align: top; }
th { background: #eee; }
td.mac, td.addr { font-family: ui-monospace, monospace; white-space: nowrap; }
/* Names and models come from the recorders, up to 64 and 70 bytes without a space: they break
   anywhere rather than push the address columns, which never break, off the page. */
td.name, td.model { overflow-wrap: anywhere; min-width: 6em; }
h1, p { overflow-wrap: anywhere; }
.scroll { overflow-x: auto; }
/* On a phone each row becomes a block of "label: value" lines: eight columns side by side would
   need sideways scrolling to read one recorder. */
@media (max-width: 40rem) {
  body { margin: .75rem; }
  table, tbody, tr, td { display: block; width: auto; }
  thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  tr { border: 1px solid #bbb; margin: 0 0 .6rem; padding: .2rem 0; }
  td { border: none; padding: .1rem .5rem; }
  td::before { content: attr(data-label) ": "; font-weight: 600; font-family: system-ui, sans-serif; }
}
@media print {
  @page { size: auto; margin: 15mm; }
  body { margin: 0; font-size: 10pt; }
  /* Eight columns on A4 portrait: a 15-character IP in three of them and a web address with
     its port need the room. */
  table { font-size: 8pt; }
  th, td { padding: .15rem .3rem; }
  .scroll { overflow: visible; }
  tr { break-inside: avoid; }
  thead { display: table-header-group; }
  a { color: inherit; text-decoration: none; }
}
)";

// A table's head; its column names label the cells of each row where the page is too narrow
// for columns.
using Columns = std::initializer_list<const char*>;

// Leaves the div, the table and its body open: the caller adds the rows and then closes all three.
// Column names are not escaped, so they have to be fixed text without markup.
void TableHead(std::string& html, Columns columns) {
    html += "<div class=\"scroll\"><table>\n<thead><tr>";
    for (const char* column : columns) html += "<th>" + std::string(column) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
}

// Each cell pairs a class, empty for none, with finished HTML. The text is not escaped here,
// because the web address cell carries a link; the caller escapes whatever comes from data.
void Row(std::string& html, Columns columns, std::initializer_list<std::pair<const char*, std::string>> cells) {
    html += "<tr>";
    auto column = columns.begin();
    for (const auto& [cls, text] : cells) {
        html += "<td";
        if (*cls != '\0') html += " class=\"" + std::string(cls) + "\"";
        // Labels are matched to cells by position, so cells must come in the order of the columns.
        // A cell beyond the last column gets no label instead of reading past the list.
        if (column != columns.end()) html += " data-label=\"" + std::string(*column++) + "\"";
        html += ">";
        html += text;
        html += "</td>";
    }
    html += "</tr>\n";
}

}  // namespace

// Works in one pass, so the ampersands it writes are not escaped again. Calling it on its own
// result would show the entities as text, so each text must be escaped exactly once. Both kinds of
// quote are replaced because results also go into attributes.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Line ends and tabs are kept for the note; other control characters would be
                // invisible or break the page.
                out += (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F ? '?' : c;
        }
    }
    return out;
}

// Every recorder gets a row, also one that is not listed, which says "no" in that column. The
// cells must keep the order of kDeviceCsvHeader followed by the three columns added here. A
// snapshot without recorders gives the header row alone.
std::string SnapshotCsv(const SiteSnapshot& snapshot) {
    std::string csv = std::string(kDeviceCsvHeader) + ",listed,site,note\n";
    // Two finished cells joined by their comma, built once because they are the same in each row.
    // They must not go through SheetCell again.
    const std::string site = SheetCell(snapshot.siteName) + ',' + SheetCell(snapshot.siteNote);
    for (const SnapshotRecorder& r : snapshot.recorders) {
        csv += SheetCell(r.name) + ',' + SheetCell(r.model) + ',' + SheetCell(r.ip) + ',' + SheetCell(r.netmask) + ',' +
               SheetCell(r.gateway) + ',' + SheetCell(r.mac) + ',' + SheetCell(SnapshotModeWords(r.mode)) + ',' +
               std::to_string(r.webPort) + ',' + std::to_string(r.protocol) + ',' + SheetCell(r.interface) + ',' +
               (r.listed ? "yes" : "no") + ',' + site + '\n';
    }
    return csv;
}

std::string SnapshotHtml(const SiteSnapshot& snapshot) {
    // Kept unescaped here, since each of its two uses below escapes it.
    const std::string title = snapshot.siteName.empty() ? "Site record" : "Site record: " + snapshot.siteName;
    std::string html;
    // An estimate that only saves reallocations: 10 recorders reserve 8096 bytes, and a longer
    // page still grows as needed.
    html.reserve(4096 + snapshot.recorders.size() * 400);
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + HtmlEscape(title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    html += "<h1>" + HtmlEscape(title) + "</h1>\n";
    html += "<p class=\"meta\">Taken " + HtmlEscape(TimeText(snapshot.takenAt)) + " (UTC)" +
            (snapshot.host.empty() ? std::string() : " on " + HtmlEscape(snapshot.host)) + "</p>\n";
    if (!snapshot.siteNote.empty()) html += "<p class=\"note\">" + HtmlEscape(snapshot.siteNote) + "</p>\n";

    std::size_t listed = 0;
    // This count decides the heading, whether there is a table, and whether the section on other
    // devices follows.
    for (const SnapshotRecorder& r : snapshot.recorders) listed += r.listed ? 1 : 0;
    html += "<h2>Recorders (" + std::to_string(listed) + ")</h2>\n";
    if (listed == 0) {
        html += "<p>No recorder answered the search.</p>\n";
    } else {
        // An initializer_list does not own its elements. The array behind it lives as long as this
        // variable, which is why it is named here and then passed to TableHead and to each Row.
        const Columns columns{"Name", "Model", "MAC", "IP", "Netmask", "Gateway", "Mode", "Web address"};
        TableHead(html, columns);
        for (const SnapshotRecorder& r : snapshot.recorders) {
            if (!r.listed) continue;
            // Empty means no link. Otherwise the first 7 characters, the length of the scheme, are
            // cut from the shown text while the link target keeps them; a shorter non-empty text
            // would make substr throw.
            const std::string web = WebAddress(r.ip, r.webPort);
            Row(html, columns,
                {{"name", HtmlEscape(r.name)},
                 {"model", HtmlEscape(r.model)},
                 {"mac", HtmlEscape(r.mac)},
                 {"addr", HtmlEscape(r.ip)},
                 {"addr", HtmlEscape(r.netmask)},
                 {"addr", HtmlEscape(r.gateway)},
                 {"", HtmlEscape(SnapshotModeWords(r.mode))},
                 // The link's text leaves out the scheme, which keeps the table narrow.
                 {"addr", web.empty() ? std::string("no web port")
                                      : "<a href=\"" + HtmlEscape(web) + "\">" +
                                            HtmlEscape(web.substr(std::string_view("http://").size())) + "</a>"}});
        }
        html += "</tbody></table></div>\n";
    }
    if (listed < snapshot.recorders.size()) {
        // Named, so that the reader can tell a camera of the site from a stranger on the LAN.
        html +=
            "<p>Other devices that answered: " + std::to_string(snapshot.recorders.size() - listed) + "</p>\n<ul>\n";
        for (const SnapshotRecorder& r : snapshot.recorders) {
            if (r.listed) continue;
            std::string known;
            // Joins only the parts that are there: with a name and an address but no model the
            // result is "name, address", without a doubled comma. The parts are escaped here, so
            // the line below adds them as they are.
            for (const std::string* part : {&r.name, &r.model, &r.ip}) {
                if (!part->empty()) known += (known.empty() ? "" : ", ") + HtmlEscape(*part);
            }
            html += "<li>" + HtmlEscape(r.mac) + (known.empty() ? "" : ": " + known) + "</li>\n";
        }
        html += "</ul>\n";
    }

    html += "<h2>Changes made</h2>\n";
    // The lines point into snapshot.changes, which outlives them in this function.
    const std::vector<ChangeLine> changes = ChangeLines(snapshot.changes);
    if (changes.empty()) {
        html += "<p>No change was made in this period.</p>\n";
    } else {
        const Columns columns{"Time (UTC)", "Recorder", "MAC", "Before", "After", "Result"};
        TableHead(html, columns);
        for (const ChangeLine& change : changes) {
            // The result comes from the last entry, all other cells from the first. Entries
            // Planned, Sent and Verified of one run and recorder make one row, with the time and
            // settings of the plan and the result "verified".
            const std::string result = ResultText(change.last->event, change.last->reason);
            Row(html, columns,
                {{"addr", HtmlEscape(TimeText(change.first->at))},
                 {"name", HtmlEscape(change.first->name)},
                 {"mac", HtmlEscape(change.first->mac)},
                 {"", HtmlEscape(SettingsText(change.first->before))},
                 {"", HtmlEscape(SettingsText(change.first->after))},
                 {"", HtmlEscape(result)}});
        }
        html += "</tbody></table></div>\n";
    }

    html += "<h2>Interfaces of this machine</h2>\n";
    if (snapshot.interfaces.empty()) {
        html += "<p>Not recorded.</p>\n";
    } else {
        const Columns columns{"Interface", "Address", "Netmask", "Searched", "Replies"};
        TableHead(html, columns);
        for (const SnapshotInterface& i : snapshot.interfaces) {
            // Builds texts such as "no (reason)" or "yes: error", with both additions when both
            // are set. It is plain text until the row below escapes it as a whole.
            std::string searched = i.searched ? "yes" : "no";
            if (!i.skipped.empty()) searched += " (" + i.skipped + ")";
            if (!i.error.empty()) searched += ": " + i.error;
            Row(html, columns,
                {{"", HtmlEscape(i.name.empty() ? std::string("(none)") : i.name)},
                 {"addr", HtmlEscape(i.address)},
                 {"addr", HtmlEscape(i.netmask)},
                 {"", HtmlEscape(searched)},
                 {"", std::to_string(i.replies)}});
        }
        html += "</tbody></table></div>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}

std::string SnapshotText(const SiteSnapshot& snapshot, std::string_view format) {
    // The comparison is exact, so "CSV" in capitals gives JSON.
    if (format == "csv") return SnapshotCsv(snapshot);
    if (format == "html") return SnapshotHtml(snapshot);
    return SnapshotJson(snapshot);
}

}  // namespace vexor
