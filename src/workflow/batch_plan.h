#pragma once

#include "discovery/packet.h"
#include "platform/ipv4.h"
#include "workflow/settings_change.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// One recorder of a commissioning plan: which one (by hardware address) and what it becomes.
struct PlanLine {
    // Its line in the plan file (the header is line 1); in a numbered plan, its place in the
    // order shown, from 1.
    int line = 0;
    std::string mac;  // "aa:bb:cc:dd:ee:ff" when it reads as a hardware address, else as written
    std::string ip;   // as written; "dhcp" for an address taken by DHCP
    std::string netmask;
    std::string gateway;   // empty: no gateway
    NewSettings settings;  // meaningful only when `problem` is empty
    // What makes the line unusable on its own (unreadable fields, the Apply checks); empty
    // when it can be sent as far as the line alone tells.
    std::string problem;
    // The line as the user wrote it: its text, and its fields split but not read (empty when a
    // quote is left open). A plan written back from these loses nothing the user typed.
    std::string text;
    std::vector<std::string> written;
};

struct PlanRead {
    std::vector<PlanLine> lines;
    std::string error;  // set when the text is not a plan at all; `lines` is empty then
};

// A CSV plan: the header "mac,ip,netmask,gateway", then one recorder per line. `ip` may be
// "dhcp" (netmask and gateway then stay empty); an empty gateway means none. Blank lines and
// lines starting with '#' are passed over but keep the numbering. Fields may be quoted.
PlanRead ReadPlan(std::string_view csv);

// The selected recorders, in the order shown, numbered upward from `first` with one netmask
// and gateway. Addresses that run past the subnet or onto a .0 or .255 fail the Apply checks
// and say so in `problem`, like any other line. The addresses in `passOver` (held by another
// device, say) are skipped, and the next one is used.
std::vector<PlanLine> NumberPlan(const std::vector<std::string>& macs, Ipv4 first, Ipv4 netmask, Ipv4 gateway,
                                 const std::vector<std::string>& passOver = {});

// The line with another new address, read again like a line of a file: `problem` says what is
// wrong with it now.
void SetPlanAddress(PlanLine& line, const std::string& ip);

}  // namespace vexor
