/*
 * Words the line under the list from the rows and the per-interface reports. Searching serves
 * while replies arrive, Found when rows were listed, and NothingFound when there were none. The
 * functions keep no state, so each text depends on its arguments, the translation in use and, for
 * NothingFound, the system's hint. Interfaces are grouped by the name that Who gives them.
 */
#include "window/search_status.h"

#include "platform/system_hints.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace vexor {

namespace {

// An interface without a name goes by its address, so it still has a key to be counted under.
QString Who(const InterfaceReport& report) {
    return QString::fromStdString(report.name.empty() ? report.address : report.name);
}

}  // namespace

QString SearchStatus::Searching(int listed) {
    if (listed == 0) {
        return tr("Searching…");
    }
    // One recorder has a text of its own, because the counted text would read "1 recorders".
    return listed == 1 ? tr("Searching… 1 recorder so far") : tr("Searching… %1 recorders so far").arg(listed);
}

QString SearchStatus::Found(const std::vector<DeviceView>& listed, const std::vector<InterfaceReport>& reports) {
    // Per device, in the order the search numbers its interfaces; an address no report names
    // (the interfaces changed meanwhile) counts under itself.
    std::vector<std::pair<QString, int>> perDevice;
    // Adds one to the entry of that name, or appends a new entry at the end. A vector keeps the
    // order of entry, which a sorted map would lose.
    const auto count = [&perDevice](const QString& who) {
        const auto it =
            std::find_if(perDevice.begin(), perDevice.end(), [&who](const auto& entry) { return entry.first == who; });
        if (it == perDevice.end()) {
            perDevice.emplace_back(who, 1);
        } else {
            ++it->second;
        }
    };
    for (const InterfaceReport& report : reports) {
        if (report.searched) {
            const QString who = Who(report);
            // Two addresses on one card share a name: the card is entered once and its rows are
            // counted together.
            if (std::none_of(perDevice.begin(), perDevice.end(), [&who](const auto& e) { return e.first == who; })) {
                perDevice.emplace_back(who, 0);
            }
        }
    }
    for (const DeviceView& row : listed) {
        // Rows are matched by local address, as that is what a row carries; the name for the count
        // comes from the report.
        const auto report = std::find_if(reports.begin(), reports.end(),
                                         [&row](const InterfaceReport& r) { return r.address == row.localAddress; });
        count(report == reports.end() ? QString::fromStdString(row.localAddress) : Who(*report));
    }
    QStringList parts;
    int interfaces = 0;
    for (const auto& [who, n] : perDevice) {
        // Silent cards stay out of both the interface count and the brackets; they are named
        // further down.
        if (n > 0) {
            ++interfaces;
            parts << QStringLiteral("%1 %2").arg(who).arg(n);
        }
    }
    // An empty list would read "0 recorders through 0 interfaces ()"; NothingFound has the wording
    // for that case.
    const int total = static_cast<int>(listed.size());
    const QString recorders = total == 1 ? tr("1 recorder") : tr("%1 recorders").arg(total);
    const QString through = interfaces == 1 ? tr("through 1 interface") : tr("through %1 interfaces").arg(interfaces);
    QString found = tr("%1 %2 (%3)").arg(recorders, through, parts.join(QStringLiteral(", ")));
    // A card that was searched and heard nothing is as telling as one that was not searched: a
    // LAN behind it whose recorders are off or unplugged would otherwise go unmentioned.
    QStringList silent;
    for (const InterfaceReport& report : reports) {
        if (!report.searched) continue;
        const QString who = Who(report);
        const auto entry =
            std::find_if(perDevice.begin(), perDevice.end(), [&who](const auto& e) { return e.first == who; });
        // The count belongs to the card, not the address: if one of its addresses heard a
        // recorder, none is listed as silent, and if none did, each searched address is listed.
        if (entry != perDevice.end() && entry->second == 0) {
            silent << tr("%1 (%2)").arg(who, QString::fromStdString(report.address));
        }
    }
    // A card that is down or unplugged may have recorders behind it; recorders found through
    // another card must not make the list look complete. (Links that can never be searched,
    // point-to-point or without broadcast, would only be noise here.)
    QStringList notSearched;
    for (const InterfaceReport& report : reports) {
        if (report.reason == SkipReason::Down || report.reason == SkipReason::NoCarrier) {
            notSearched << tr("%1 (%2): %3")
                               .arg(Who(report), QString::fromStdString(report.address),
                                    QString::fromLatin1(SkipReasonText(report.reason)));
        }
    }
    if (!silent.isEmpty()) found = tr("%1. No recorder through %2").arg(found, silent.join(QStringLiteral("; ")));
    if (!notSearched.isEmpty()) found = tr("%1. Not searched: %2").arg(found, notSearched.join(QStringLiteral("; ")));
    // The added sentences need a closing full stop; the plain count goes without one.
    return silent.isEmpty() && notSearched.isEmpty() ? found : found + u'.';
}

// Builds one text line per finding. Skipped interfaces are gathered during the loop and joined
// into a single line after it, so they follow the interfaces that were tried.
QString SearchStatus::NothingFound(const std::vector<InterfaceReport>& reports, std::uint16_t port) {
    QStringList lines;
    lines << tr("No recorder found.");
    if (reports.empty()) {
        lines << tr("This computer has no IPv4 interface: check that its network card is enabled.");
        // With no reports there is nothing further to explain, so the text ends here.
        return lines.join(QLatin1Char('\n'));
    }
    // This does not return: the loop below still says why each interface was left out.
    if (std::none_of(reports.begin(), reports.end(), [](const InterfaceReport& r) { return r.searched; })) {
        lines << tr(
            "No interface was searched: none is up, connected and able to broadcast. Check the cable "
            "and that the network card is enabled.");
    }
    QStringList skipped;
    bool silentCard = false;
    for (const InterfaceReport& report : reports) {
        const QString who = tr("%1 (%2)").arg(Who(report), QString::fromStdString(report.address));
        const QString probes =
            report.probesSent == 1 ? tr("1 probe sent") : tr("%1 probes sent").arg(report.probesSent);
        const InterfaceFinding finding = Assess(report);
        // One silent card is enough to call for the system's hint at the end, whatever the other
        // interfaces did.
        silentCard = silentCard || finding == InterfaceFinding::Silent || finding == InterfaceFinding::SilentAddressOnly;
        switch (finding) {
            case InterfaceFinding::Skipped:
                if (report.reason != SkipReason::Loopback) {
                    skipped << tr("%1: %2").arg(who, QString::fromLatin1(SkipReasonText(report.reason)));
                }
                break;
            case InterfaceFinding::BindFailed:
                lines << tr("%1: could not listen (%2).").arg(who, QString::fromStdString(report.error));
                break;
            case InterfaceFinding::SendFailed:
                lines << tr("%1: the probes could not be sent (%2).").arg(who, QString::fromStdString(report.error));
                break;
            case InterfaceFinding::NotReached:
                lines << tr("%1: no probe sent; the search stopped at another interface's error.").arg(who);
                break;
            case InterfaceFinding::Answered:
                lines << tr("%1: %2; only devices that are not VXR recorders answered.").arg(who, probes);
                break;
            case InterfaceFinding::OnlyIgnored:
                // The first arg() fills %1 and %2, and each later one takes the lowest place left:
                // the ignored count goes to %3 and the port to %4. The calls must keep this order.
                lines << tr("%1: %2; %3 answers were not recorder replies: something else answers on UDP port %4.")
                             .arg(who, probes)
                             .arg(report.ignored)
                             .arg(port);
                break;
            case InterfaceFinding::SilentAddressOnly:
                lines << tr("%1: %2, no reply. The system refused to bind to the network card, so recorders in "
                            "another subnet cannot answer here.")
                             .arg(who, probes);
                break;
            case InterfaceFinding::Silent:
                lines << tr("%1: %2, no reply. Check that the recorder is on this network and powered, and that "
                            "no firewall drops UDP from port %3.")
                             .arg(who, probes)
                             .arg(port);
                break;
        }
        // Stands outside the switch because answers can be lost whatever the finding was; it adds
        // a second line for the same interface.
        if (report.overflows > 0) {
            lines << tr("%1: %2 answers were lost to a full receive buffer.").arg(who).arg(report.overflows);
        }
    }
    // Empty when loopback was the only interface skipped; the line is then left out.
    if (!skipped.isEmpty()) {
        lines << tr("Not searched: %1.").arg(skipped.join(QStringLiteral("; ")));
    }
    const std::string hint = SilentCardHint(port);
    // The hint may be empty, and it is shown only when a searched card got no reply.
    if (silentCard && !hint.empty()) lines << QString::fromStdString(hint);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vexor
