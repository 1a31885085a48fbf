#pragma once

#include "discovery/device_view.h"
#include "discovery/interface_report.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <vector>

namespace vexor {

// The line under the list: how many recorders a search listed and through which interfaces,
// and, when it listed none, what each interface did and what to check. Window texts; the CLI
// says the same in its own words.
class SearchStatus {
    Q_DECLARE_TR_FUNCTIONS(SearchStatus)

public:
    // While the search runs: how many recorders have answered so far.
    static QString Searching(int listed);
    // "7 recorders through 2 interfaces (eth0 5, eth1 2)", counting the `listed` rows by the
    // device of the interface each answered through, and the cards left out for being down
    // or unplugged ("… Not searched: eth1 (10.0.0.5): down.").
    static QString Found(const std::vector<DeviceView>& listed, const std::vector<InterfaceReport>& reports);
    // Nothing listed: one line per interface searched, with what came of it and the likely
    // cause, and one line for those not searched (loopback left out).
    static QString NothingFound(const std::vector<InterfaceReport>& reports, std::uint16_t port);
};

}  // namespace vexor
