#include "workflow/batch_check.h"

#include "discovery/accessors.h"

#include <map>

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

bool HasStaticAddress(const CheckedLine& line) {
    return line.plan.problem.empty() && !line.plan.settings.dhcp;
}

// Address -> hardware addresses of the recorders that answer there now.
using HolderMap = std::map<std::string, std::vector<std::string>>;

HolderMap Holders(const DeviceSearcher& searcher) {
    HolderMap holders;
    for (int i = 0; i < searcher.deviceCount; ++i) {
        if (searcher.records[static_cast<std::size_t>(i)].isUnique) {
            holders[GetIpText(i, searcher)].push_back(GetMacText(i, searcher));
        }
    }
    return holders;
}

void FindTargets(std::vector<CheckedLine>& lines, const DeviceSearcher& searcher, const std::string& broadcastTarget) {
    for (auto& line : lines) {
        if (!ParseMac(line.plan.mac)) continue;
        auto lookup = FindChangeTarget(searcher, line.plan.mac, broadcastTarget);
        if (lookup.target) {
            line.target = std::move(lookup.target);
        } else if (searcher.FindIndexByMac(line.plan.mac) < 0) {
            line.problems.push_back("unknown MAC: no recorder with this hardware address answered the search");
        } else {
            line.problems.push_back(lookup.problem);
        }
    }
}

// What a recorder holds, the search says better than a probe: only the other addresses count.
void FlagLinkAnswers(std::vector<CheckedLine>& lines, const HolderMap& holders,
                     const std::vector<ProbedAddress>& probed) {
    std::map<std::string, LinkAnswer> answerOf;
    for (const auto& each : probed) answerOf[each.probe.address] = each.answer;
    for (auto& line : lines) {
        if (!HasStaticAddress(line) || holders.count(line.plan.ip) != 0) continue;
        const auto answer = answerOf.find(line.plan.ip);
        if (answer == answerOf.end()) {
            line.notes.push_back("not checked on the link: no interface of this machine is in its subnet");
        } else if (answer->second == LinkAnswer::Answers) {
            line.problems.push_back("something on the link already answers at " + line.plan.ip);
        } else if (answer->second == LinkAnswer::Unknown) {
            line.notes.push_back(LinkProbeTellsFree()
                                     ? "not checked on the link: nothing answered and nothing reported the address "
                                       "unreachable"
                                     : "not checked on the link: this system does not report unreachable addresses");
        }
    }
}

// A recorder whose line is not sent keeps its address, which can hold back another line in
// turn; repeated until nothing changes.
void FlagHeldAddresses(std::vector<CheckedLine>& lines, const HolderMap& holders) {
    std::map<std::string, std::size_t> lineOfMac;
    for (std::size_t k = 0; k < lines.size(); ++k) lineOfMac.emplace(lines[k].plan.mac, k);
    std::vector<bool> held(lines.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            auto& line = lines[k];
            const auto holding = holders.find(line.plan.ip);
            if (held[k] || !HasStaticAddress(line) || holding == holders.end()) continue;
            for (const std::string& mac : holding->second) {
                if (mac == line.plan.mac) continue;
                const auto other = lineOfMac.find(mac);
                std::string why;
                if (other == lineOfMac.end()) {
                    why = "which is not in the plan";
                } else if (!lines[other->second].problems.empty()) {
                    why = "whose line " + std::to_string(lines[other->second].plan.line) + " is not sent";
                } else {
                    continue;
                }
                line.problems.push_back(line.plan.ip + " is held by " + mac + ", " + why);
                held[k] = changed = true;
                break;
            }
        }
    }
}

}  // namespace

std::vector<LinkProbe> ProbesForPlan(const std::vector<PlanLine>& plan, const std::vector<NetInterface>& interfaces) {
    std::vector<LinkProbe> probes;
    std::map<std::string, bool> seen;
    for (const auto& line : plan) {
        if (!line.problem.empty() || line.settings.dhcp || seen[line.ip]) continue;
        seen[line.ip] = true;
        for (const auto& netInterface : interfaces) {
            if (!InSameSubnet(line.ip, netInterface.address, netInterface.netmask)) continue;
            probes.push_back({line.ip, netInterface.address});
            break;
        }
    }
    return probes;
}

std::vector<CheckedLine> CheckPlan(const std::vector<PlanLine>& plan, const DeviceSearcher& searcher,
                                   const std::vector<ProbedAddress>& probed, const std::string& broadcastTarget) {
    std::vector<CheckedLine> lines;
    std::map<std::string, std::vector<std::size_t>> byMac, byIp;
    for (const auto& planLine : plan) {
        CheckedLine line;
        line.plan = planLine;
        if (!planLine.problem.empty()) line.problems.push_back(planLine.problem);
        if (ParseMac(planLine.mac)) byMac[planLine.mac].push_back(lines.size());
        if (HasStaticAddress(line)) byIp[planLine.ip].push_back(lines.size());
        lines.push_back(std::move(line));
    }
    FlagShared(lines, byMac, "the recorder");
    FindTargets(lines, searcher, broadcastTarget);
    FlagShared(lines, byIp, "the address");
    const auto holders = Holders(searcher);
    FlagLinkAnswers(lines, holders, probed);
    FlagHeldAddresses(lines, holders);
    return lines;
}

}  // namespace vexor
