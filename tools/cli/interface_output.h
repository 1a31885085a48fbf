#pragma once

#include "discovery/interface_report.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace vexor::cli {

// The interfaces as a table; with `counted`, what a search sent and received on each.
void PrintInterfaceTable(std::ostream& out, const std::vector<InterfaceReport>& reports, bool counted);
// A JSON array of objects: name, address, netmask, state, reason, listen, and with
// `counted` probesSent, repliesV1, repliesV3, ignored, overflows, error.
void PrintInterfaceJson(std::ostream& out, const std::vector<InterfaceReport>& reports, bool counted);

// Why a search listed nothing: what it tried on each interface and the likely cause,
// one or two lines each. `port` is the recorders' port, `all` whether every device
// was to be listed.
void PrintEmptySearchDiagnosis(std::ostream& out, const std::vector<InterfaceReport>& reports, std::uint16_t port,
                               bool all);

// That no interface was searched, and why not on each: the part of the diagnosis
// above that a command which cannot go on without a search shows.
void PrintUnsearchedInterfaces(std::ostream& out, const std::vector<InterfaceReport>& reports);

// An error line for each interface on which a bind or send failed.
void PrintInterfaceErrors(std::ostream& out, const std::vector<InterfaceReport>& reports);

// The described interfaces with the counts, errors and listening of a search laid
// over them (matched by device and address).
std::vector<InterfaceReport> WithSearchResults(std::vector<InterfaceReport> described,
                                               const std::vector<InterfaceReport>& searched);

}  // namespace vexor::cli
