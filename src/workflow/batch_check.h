#pragma once

#include "discovery/device_searcher.h"
#include "platform/net_interfaces.h"
#include "workflow/address_prober.h"
#include "workflow/batch_plan.h"
#include "workflow/settings_change.h"

#include <optional>
#include <string>
#include <vector>

namespace vexor {

// A plan line as the checks before the run left it.
struct CheckedLine {
    PlanLine plan;
    // Each a sentence; a line with any is never sent.
    std::vector<std::string> problems;
    // What could not be checked, and similar; said, but no reason to hold the line back.
    std::vector<std::string> notes;
    std::optional<ChangeTarget> target;  // the recorder, when the search found it
    // The lines (indexes into the plan) whose recorders hold this line's new address now: this
    // line is sent only after each of them was accepted, and not at all when one fails.
    std::vector<std::size_t> after;
    // The new address is kept by someone the plan does not move: another device, a recorder
    // whose line is not sent, this machine, or something on the link. A plan that numbers its
    // addresses passes such an address over.
    bool held = false;

    bool Runnable() const { return problems.empty() && target.has_value(); }
};

// An address of the plan probed on the link, and what the link said.
struct ProbedAddress {
    LinkProbe probe;
    LinkAnswer answer = LinkAnswer::Unknown;
    std::optional<std::string> neighbourMac;   // the holder that answered for it during the probe
    std::optional<std::string> rememberedMac;  // the holder the system only remembered from before
};

// The addresses of the plan worth probing: each static address of a line, from the first of
// `interfaces` whose subnet holds it. An address outside every subnet is not on any link the
// workstation shares and cannot be probed.
std::vector<LinkProbe> ProbesForPlan(const std::vector<PlanLine>& plan, const std::vector<NetInterface>& interfaces);

struct PlanContext {
    Ipv4 broadcastTarget;
    bool all = false;  // any device of the table may be a line's recorder, not only listed recorders
    std::vector<NetInterface> machine;  // every IPv4 address of this machine
};

// Checks every line against the others, the search table (read after Done) and the probes:
// - the line's own problem (unreadable, the Apply checks);
// - a recorder listed on two lines;
// - a recorder that the search did not find or does not list (unknown MAC);
// - an address of this machine;
// - lines that move their addresses round in a circle (two recorders swapping, or more);
// - an address used on two lines;
// - an address that another recorder of the table holds and keeps: it is not in the plan, or its
//   line is not sent (a line that gives it its own address again uses that address twice); one
//   that the recorder of a line gives up makes this line wait for that line (`after`);
// - an address that something on the recorder's link answers at, when no recorder of the table
//   holds it. Where the probe could not tell, or the address is not on that link, a note says so.
// Requests to each recorder go where FindChangeTarget decides.
std::vector<CheckedLine> CheckPlan(const std::vector<PlanLine>& plan, const DeviceSearcher& searcher,
                                   const std::vector<ProbedAddress>& probed, const PlanContext& context);

}  // namespace vexor
