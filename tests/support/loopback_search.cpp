#include "support/loopback_search.h"

#include <string>
#include <thread>
#include <vector>

namespace vexor::test {

SearchOptions LoopbackSearchOptions(std::uint16_t port, int endpoints) {
    SearchOptions options;
    options.port = port;
    options.target = "127.0.0.1";
    options.interfaces = std::vector<std::string>(static_cast<std::size_t>(endpoints), "127.0.0.1");
    options.clock = [] { return kSearchClock; };
    return options;
}

bool WaitSearchDone(const DeviceSearcher& searcher, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (searcher.State() != Done && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return searcher.State() == Done;
}

}  // namespace vexor::test
