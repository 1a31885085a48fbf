/*
 * Checks a whole plan of address changes before it is sent and works out which lines have to wait
 * for others. ProbesForPlan picks the addresses to ask about on the link; CheckPlan takes those
 * answers and the search results and runs one pass after another over the same vector of lines. A
 * pass records a reason in a line's problems, and later passes treat a line with problems as one
 * that will not be sent, so their order matters. `after` holds indexes into that vector, while
 * messages use the plan's own line numbers.
 */
#include "workflow/batch_check.h"

#include "discovery/accessors.h"
#include "discovery/device_view.h"
#include "workflow/address_guard.h"

#include <algorithm>
#include <map>
#include <set>

namespace vexor {
namespace {

std::string LineList(const std::vector<std::size_t>& group, std::size_t self, const std::vector<CheckedLine>& lines) {
    std::string list;
    for (const std::size_t k : group) {
        if (k == self) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(lines[k].plan.line);
    }
    return list;
}

// Every line of a group that shares a key is told the others.
void FlagShared(std::vector<CheckedLine>& lines, const std::map<std::string, std::vector<std::size_t>>& groups,
                const std::string& what) {
    for (const auto& [key, group] : groups) {
        if (group.size() < 2) continue;
        for (const std::size_t k : group) {
            const std::string others = LineList(group, k, lines);
            lines[k].problems.push_back(what + " " + key + " is also on line" + (group.size() > 2 ? "s " : " ") +
                                        others);
        }
    }
}

// Looks at the plan's own problem and not at the problems the passes add, so a line flagged later
// still counts as having a static address.
bool HasStaticAddress(const CheckedLine& line) {
    return line.plan.problem.empty() && !line.plan.settings.dhcp;
}

// Address -> hardware addresses of the recorders that answer there now.
using HolderMap = std::map<std::string, std::vector<std::string>>;

// Keyed by the IP text of the view and looked up with plan.ip, so both must be spelt alike. An
// address keeps a list because several recorders can answer at the same one.
HolderMap Holders(const DeviceSearcher& searcher) {
    HolderMap holders;
    for (const DeviceView& view : ViewsOfSearch(searcher)) holders[view.ip].push_back(view.mac);
    return holders;
}

void FindTargets(std::vector<CheckedLine>& lines, const DeviceSearcher& searcher, const PlanContext& context) {
    for (auto& line : lines) {
        if (!ParseMac(line.plan.mac)) continue;
        const auto record = searcher.RecordByMac(line.plan.mac);
        const std::string model = record ? ModelNameText(record->info, searcher.options().charset) : std::string();
        if (record && !context.all && !IsRecorderModel(model)) {
            line.problems.push_back("not a listed recorder: its model '" + ControlFreeText(model) +
                                    "' is not of the VXR range");
            continue;
        }
        // Asked even when there is no record, since a target found without one is accepted too;
        // the missing record only decides which problem is reported.
        auto lookup = FindChangeTarget(searcher, line.plan.mac, context.broadcastTarget);
        if (lookup.target) {
            line.target = std::move(lookup.target);
        } else if (!record) {
            line.problems.push_back("unknown MAC: no recorder with this hardware address answered the search");
        } else {
            line.problems.push_back(lookup.problem);
        }
    }
}

// What a recorder holds, the search says better than a probe: only the other addresses count.
void FlagLinkAnswers(std::vector<CheckedLine>& lines, const DeviceSearcher& searcher, const HolderMap& holders,
                     const std::vector<ProbedAddress>& probed, const std::vector<NetInterface>& machine) {
    std::map<Ipv4, LinkLook> lookOf;
    for (const auto& each : probed) {
        lookOf[each.probe.address] = LinkLook{true, each.answer, each.neighbourMac, each.rememberedMac};
    }
    // Only for naming a holder on the link: the lines whose address a device of the table holds
    // are not judged here.
    const auto devices = HoldersOf(searcher);
    for (auto& line : lines) {
        // An address held by a recorder of the search is left to Dependencies and
        // FlagHeldAddresses: its holder may be moving away in this very plan, which is no reason
        // to refuse the line.
        if (!HasStaticAddress(line) || holders.count(line.plan.ip) != 0) continue;
        const auto look = lookOf.find(line.plan.settings.ip);
        const AddressVerdict verdict =
            CheckAddressFree(line.plan.mac, line.plan.settings.ip, line.plan.settings.netmask, devices, machine,
                             look == lookOf.end() ? LinkLook{} : look->second);
        if (verdict.refusal != AddressRefusal::None) {
            line.problems.push_back(verdict.problem);
            line.held = true;
        }
        if (!verdict.note.empty()) line.notes.push_back(verdict.note);
    }
}

// Line k waits for every line whose recorder holds k's new address now.
std::vector<std::vector<std::size_t>> Dependencies(const std::vector<CheckedLine>& lines, const HolderMap& holders) {
    std::map<std::string, std::size_t> lineOfMac;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].problems.empty()) lineOfMac.emplace(lines[k].plan.mac, k);
    }
    std::vector<std::vector<std::size_t>> after(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto holding = holders.find(lines[k].plan.ip);
        if (!lines[k].problems.empty() || !HasStaticAddress(lines[k]) || holding == holders.end()) continue;
        for (const std::string& mac : holding->second) {
            const auto other = lineOfMac.find(mac);
            if (mac != lines[k].plan.mac && other != lineOfMac.end()) after[k].push_back(other->second);
        }
    }
    return after;
}

// Recorders that hand their addresses round in a circle can never be sent one after the
// other: each waits for the next. Every line of such a circle is flagged.
void FlagCircles(std::vector<CheckedLine>& lines, const std::vector<std::vector<std::size_t>>& after) {
    enum Mark { New, Open, Closed };
    std::vector<Mark> mark(lines.size(), New);
    std::vector<std::size_t> path;
    std::vector<std::vector<std::size_t>> circles;
    const auto visit = [&](auto& self, std::size_t k) -> void {
        mark[k] = Open;
        path.push_back(k);
        for (const std::size_t j : after[k]) {
            if (mark[j] == Open) {
                circles.emplace_back(std::find(path.begin(), path.end(), j), path.end());
            } else if (mark[j] == New) {
                self(self, j);
            }
        }
        path.pop_back();
        mark[k] = Closed;
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (mark[k] == New) visit(visit, k);
    }
    for (auto circle : circles) {
        std::sort(circle.begin(), circle.end());
        std::string numbers;
        for (std::size_t n = 0; n < circle.size(); ++n) {
            if (n > 0) numbers += n + 1 == circle.size() ? " and " : ", ";
            numbers += std::to_string(lines[circle[n]].plan.line);
        }
        const std::string problem =
            "lines " + numbers +
            (circle.size() == 2 ? " swap addresses" : " hand their addresses round in a circle") +
            ": move one through a free address";
        for (const std::size_t k : circle) {
            // The same set of lines can be found twice, for instance when a holder is listed twice
            // for an address; the text is then added once.
            if (std::find(lines[k].problems.begin(), lines[k].problems.end(), problem) == lines[k].problems.end()) {
                lines[k].problems.push_back(problem);
            }
        }
    }
}

// A recorder whose line is not sent keeps its address, which can hold back another line in
// turn; repeated until nothing changes.
void FlagHeldAddresses(std::vector<CheckedLine>& lines, const HolderMap& holders) {
    std::map<std::string, std::size_t> lineOfMac;
    // Unlike in Dependencies, lines with problems are included, so that a holder whose line is not
    // sent can be told from one outside the plan.
    for (std::size_t k = 0; k < lines.size(); ++k) lineOfMac.emplace(lines[k].plan.mac, k);
    std::vector<bool> held(lines.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            auto& line = lines[k];
            const auto holding = holders.find(line.plan.ip);
            // A line that is not sent anyway needs no further reason.
            if (held[k] || !line.problems.empty() || !HasStaticAddress(line) || holding == holders.end()) continue;
            for (const std::string& mac : holding->second) {
                if (mac == line.plan.mac) continue;
                const auto other = lineOfMac.find(mac);
                std::string why;
                if (other == lineOfMac.end()) {
                    why = "which is not in the plan";
                } else if (!lines[other->second].problems.empty()) {
                    why = "whose line " + std::to_string(lines[other->second].plan.line) + " is not sent";
                } else {
                    // This holder's line is still to be sent, so the address may come free; a
                    // later pass looks again if that line gets flagged.
                    continue;
                }
                line.problems.push_back(line.plan.ip + " is held by " + mac + ", " + why);
                held[k] = changed = line.held = true;
                break;
            }
        }
    }
}

}  // namespace

std::vector<LinkProbe> ProbesForPlan(const std::vector<PlanLine>& plan, const std::vector<NetInterface>& interfaces) {
    std::vector<LinkProbe> probes;
    std::set<Ipv4> seen;
    for (const auto& line : plan) {
        // The insert comes last in the condition, so only lines with a usable static address claim
        // an entry, and an address shared by several lines is probed at most once.
        if (!line.problem.empty() || line.settings.dhcp || !seen.insert(line.settings.ip).second) continue;
        if (auto probe = ProbeFor(line.settings.ip, std::nullopt, interfaces)) probes.push_back(*probe);
    }
    return probes;
}

std::vector<CheckedLine> CheckPlan(const std::vector<PlanLine>& plan, const DeviceSearcher& searcher,
                                   const std::vector<ProbedAddress>& probed, const PlanContext& context) {
    std::vector<CheckedLine> lines;
    std::map<std::string, std::vector<std::size_t>> byMac, byIp;
    for (const auto& planLine : plan) {
        CheckedLine line;
        line.plan = planLine;
        if (!planLine.problem.empty()) line.problems.push_back(planLine.problem);
        // The size before the push is the index this line will get. Unreadable MACs stay out of
        // the groups, or equal unreadable texts would count as one recorder.
        if (ParseMac(planLine.mac)) byMac[planLine.mac].push_back(lines.size());
        if (HasStaticAddress(line)) byIp[planLine.ip].push_back(lines.size());
        lines.push_back(std::move(line));
    }
    FlagShared(lines, byMac, "the recorder");
    FindTargets(lines, searcher, context);
    FlagShared(lines, byIp, "the address");
    const auto holders = Holders(searcher);
    FlagLinkAnswers(lines, searcher, holders, probed, context.machine);
    // Circles come first: their lines then have problems, and FlagHeldAddresses can hold back the
    // lines that wait for them.
    FlagCircles(lines, Dependencies(lines, holders));
    FlagHeldAddresses(lines, holders);
    // Computed anew, because lines flagged since the first call must neither wait nor be waited
    // for.
    const auto after = Dependencies(lines, holders);
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k].after = after[k];
    return lines;
}

}  // namespace vexor
