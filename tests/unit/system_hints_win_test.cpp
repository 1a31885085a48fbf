// On Windows a card that hears nothing is most often the firewall's doing: the hint says what
// to allow, on which networks, and the port the replies come from.

#include "platform/system_hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexor {
namespace {

TEST(SystemHints, FirewallNamesBothProgramsThePortAndPrivateNetworks) {
    for (const std::uint16_t port : {std::uint16_t{62976}, std::uint16_t{40001}}) {
        const std::string hint = SilentCardHint(port);
        const std::vector<std::string> parts = {"firewall", "vexor.exe", "vexor-cli.exe", "private networks",
                                                "UDP from port " + std::to_string(port) + ","};
        for (const std::string& part : parts) {
            EXPECT_NE(hint.find(part), std::string::npos) << "no \"" << part << "\" in: " << hint;
        }
    }
}

}  // namespace
}  // namespace vexor
