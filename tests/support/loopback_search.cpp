#include "support/loopback_search.h"

#include "platform/udp_socket.h"

#include <string>
#include <vector>

namespace vexor::test {

SearchOptions LoopbackSearchOptions(std::uint16_t port, int endpoints) {
    SearchOptions options;
    options.port = port;
    options.target = "127.0.0.1";
    options.interfaces = std::vector<std::string>(static_cast<std::size_t>(endpoints), "127.0.0.1");
    options.clock = [] { return kSearchClock; };
    options.duration = kLoopbackSearch;
    return options;
}

bool WaitSearchDone(const DeviceSearcher& searcher, std::chrono::milliseconds limit) {
    return searcher.WaitDone(std::chrono::steady_clock::now() + limit);
}

bool SystemCountsDrops() {
    UdpSocket socket;
    // A failed open gives false before either query runs; DropCount is asked only when ReportDrops
    // returns false.
    return socket.Open("127.0.0.1") && (socket.ReportDrops() || socket.DropCount().has_value());
}

}  // namespace vexor::test
