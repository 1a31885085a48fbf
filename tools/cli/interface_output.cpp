/*
 * Presents the per-interface reports of a search: as a table or JSON for listing, and as sentences
 * when a search found nothing or could not run. The sentences depend on Assess, which sorts each
 * report into one finding, and on the skip reason for interfaces left out. The `counted` flag adds
 * the figures that only a real search yields. WithSearchResults joins a description made
 * beforehand with the reports of the search that followed, giving one list to print.
 */
#include "interface_output.h"

#include "device_output.h"
#include "platform/system_hints.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace vexor::cli {
namespace {

// Labels an interface in the diagnosis and error lines. A report without a name still gets a
// readable label in front of its address.
std::string Who(const InterfaceReport& report) {
    return (report.name.empty() ? std::string("(no interface)") : PrintableText(report.name)) + " " + report.address;
}

// Wording for the sentences of the diagnosis; the table and the JSON use SkipReasonText instead.
// None gives an empty string, so callers ask only about interfaces that were skipped.
const char* SkipExplanation(SkipReason reason) {
    switch (reason) {
        case SkipReason::Loopback:
            return "loopback";
        case SkipReason::Down:
            return "the link is down";
        case SkipReason::PointToPoint:
            return "a point-to-point link carries no broadcast";
        case SkipReason::NoBroadcast:
            return "the interface cannot broadcast";
        case SkipReason::NoCarrier:
            return "no carrier (cable unplugged, or the other end is off)";
        case SkipReason::None:
            break;
    }
    return "";
}

// An error takes precedence over the skip reason, as the table has a single NOTE column for both.
std::string Note(const InterfaceReport& report) {
    if (!report.error.empty()) return report.error;
    return SkipReasonText(report.reason);
}

// Only a count of exactly 1 takes the singular, so zero reads "0 probes sent".
std::string Probes(const InterfaceReport& report) {
    return std::to_string(report.probesSent) + (report.probesSent == 1 ? " probe sent" : " probes sent");
}

}  // namespace

// Header and rows are built separately under the same flag and must stay in step: 6 cells without
// counts, 5 + 5 + 1 = 11 with them. The widths are sized from the header alone, so a row with more
// cells would write past their end.
void PrintInterfaceTable(std::ostream& out, const std::vector<InterfaceReport>& reports, bool counted) {
    std::vector<std::vector<std::string>> lines;
    if (counted) {
        lines.push_back(
            {"NAME", "ADDRESS", "NETMASK", "STATE", "LISTEN", "PROBES", "V1", "V3", "IGNORED", "OVERFLOWS", "NOTE"});
    } else {
        lines.push_back({"NAME", "ADDRESS", "NETMASK", "STATE", "LISTEN", "NOTE"});
    }
    for (const auto& r : reports) {
        std::vector<std::string> line{PrintableText(r.name), r.address, r.netmask, r.searched ? "searched" : "skipped",
                                      ListenModeText(r.listen)};
        if (counted) {
            // The order must match PROBES, V1, V3, IGNORED, OVERFLOWS in the header.
            for (auto count : {r.probesSent, r.repliesV1, r.repliesV3, r.ignored, r.overflows}) {
                line.push_back(std::to_string(count));
            }
        }
        line.push_back(Note(r));
        lines.push_back(std::move(line));
    }
    std::vector<std::size_t> widths(lines.front().size(), 0);
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
    }
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            if (c + 1 < line.size()) text += std::string(widths[c] - line[c].size() + 2, ' ');
        }
        // For a line of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, which
        // clears the whole line.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    }
}

// Reason and error are separate keys here, where the table merges them into one note. The error
// key is written only with the counts, so a consumer must not expect it in an uncounted listing.
void PrintInterfaceJson(std::ostream& out, const std::vector<InterfaceReport>& reports, bool counted) {
    auto array = nlohmann::json::array();
    for (const auto& r : reports) {
        nlohmann::json object{{"name", r.name},
                              {"address", r.address},
                              {"netmask", r.netmask},
                              {"state", r.searched ? "searched" : "skipped"},
                              {"reason", SkipReasonText(r.reason)},
                              {"listen", ListenModeText(r.listen)}};
        if (counted) {
            object["probesSent"] = r.probesSent;
            object["repliesV1"] = r.repliesV1;
            object["repliesV3"] = r.repliesV3;
            object["ignored"] = r.ignored;
            object["overflows"] = r.overflows;
            object["error"] = r.error;
        }
        array.push_back(std::move(object));
    }
    // An interface name that is not valid UTF-8 is written with replacement characters instead of
    // making dump throw.
    out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Meant for a search whose listed rows came out empty; it does not check that itself. It writes
// one entry for each interface, and advice that concerns the whole machine comes once at the end.
void PrintEmptySearchDiagnosis(std::ostream& out, const std::vector<InterfaceReport>& reports, std::uint16_t port,
                               bool all) {
    out << "No recorder found.\n";
    if (reports.empty()) {
        out << "  This machine has no IPv4 interface.\n";
        return;
    }
    // There is no return here, unlike the empty case above: the loop still follows and gives the
    // reason for each skipped interface.
    if (std::none_of(reports.begin(), reports.end(), [](const InterfaceReport& r) { return r.searched; })) {
        out << "  No interface was searched: none is up, connected and broadcast-capable.\n";
    }
    const std::string portText = std::to_string(port);
    bool silentCard = false;
    for (const auto& r : reports) {
        out << "  " << Who(r) << ": ";
        const InterfaceFinding finding = Assess(r);
        // Remembers across the loop whether at least one interface sent probes and heard nothing,
        // which decides on the closing hint.
        silentCard = silentCard || finding == InterfaceFinding::Silent || finding == InterfaceFinding::SilentAddressOnly;
        switch (finding) {
            case InterfaceFinding::Skipped:
                out << "not searched: " << SkipExplanation(r.reason) << "\n";
                break;
            case InterfaceFinding::BindFailed:
                out << "could not listen (" << r.error << ")\n";
                break;
            case InterfaceFinding::SendFailed:
                out << "the probes could not be sent (" << r.error << ")\n";
                break;
            case InterfaceFinding::NotReached:
                out << "no probe sent: the search stopped at the error of another interface\n";
                break;
            case InterfaceFinding::Answered:
                out << Probes(r) << ", " << r.repliesV1 << " version-1 and " << r.repliesV3 << " version-3 replies";
                // Replies did arrive, yet no row was listed. Without `all` the recorder filter
                // explains that, so the text points to --all; with it that advice would be
                // pointless, and the line just ends.
                out << (all ? "\n" : ", none from a VXR recorder (--all lists every device)\n");
                break;
            case InterfaceFinding::OnlyIgnored:
                out << Probes(r) << ", no reply but " << r.ignored
                    << " datagrams ignored (neither reply length, or longer than 1024 bytes):\n"
                    << "    something that is not a recorder answers on port " << portText << "\n";
                break;
            case InterfaceFinding::SilentAddressOnly:
                out << Probes(r) << ", no reply; listening on the address only (the system refuses to bind\n"
                    << "    to the device), so recorders of other subnets cannot answer\n";
                break;
            case InterfaceFinding::Silent:
                out << Probes(r) << ", no reply: no recorder on this link, or a firewall drops the replies\n"
                    << "    (UDP from port " << portText << ")\n";
                break;
        }
        // Kept outside the switch because lost datagrams can accompany different findings, such as
        // an interface that answered but dropped part of the replies.
        if (r.overflows > 0) {
            out << "    " << r.overflows << " datagrams lost to a full receive buffer (see net.core.rmem_max)\n";
        }
    }
    const std::string hint = SilentCardHint(port);
    // Printed once however many interfaces were silent, and left out when SilentCardHint has
    // nothing to say.
    if (silentCard && !hint.empty()) out << "  " << hint << "\n";
}

// The caller must already know that no interface was searched: for a list that is not empty, the
// opening sentence is written without checking.
void PrintUnsearchedInterfaces(std::ostream& out, const std::vector<InterfaceReport>& reports) {
    if (reports.empty()) {
        out << "  This machine has no IPv4 interface.\n";
        return;
    }
    out << "  No interface was searched: none is up, connected and broadcast-capable.\n";
    for (const auto& r : reports) {
        if (!r.searched) out << "  " << Who(r) << ": not searched: " << SkipExplanation(r.reason) << "\n";
    }
}

// Writes nothing when no report carries an error. Each line has the program prefix, so it can
// stand alone on standard error.
void PrintInterfaceErrors(std::ostream& out, const std::vector<InterfaceReport>& reports) {
    for (const auto& r : reports) {
        if (!r.error.empty()) out << "vexor-cli: " << Who(r) << ": " << r.error << "\n";
    }
}

std::vector<InterfaceReport> WithSearchResults(std::vector<InterfaceReport> described,
                                               const std::vector<InterfaceReport>& searched) {
    // The sizes must be compared first: std::equal with three iterators reads as many elements
    // from `searched` as `described` holds. Order counts too, since the loop below pairs the
    // reports by index. A changed netmask alone does not make the plans differ.
    const bool samePlan = described.size() == searched.size() &&
                          std::equal(described.begin(), described.end(), searched.begin(),
                                     [](const InterfaceReport& a, const InterfaceReport& b) {
                                         return a.address == b.address && a.name == b.name && a.searched == b.searched;
                                     });
    // The interfaces changed between the description and the search: the search's own
    // account is the one that holds.
    if (!samePlan) return searched;
    for (std::size_t i = 0; i < described.size(); ++i) {
        // The trial socket told how each interface would listen; the search tells it
        // only for the endpoints it opened.
        const ListenMode trial = described[i].listen;
        described[i] = searched[i];
        // The search's report replaces the described one whole, and the trial mode returns only
        // where the search has none. A skipped interface thus keeps the trial's mode, while one
        // the search opened shows the mode it really used.
        if (described[i].listen == ListenMode::None) described[i].listen = trial;
    }
    return described;
}

}  // namespace vexor::cli
