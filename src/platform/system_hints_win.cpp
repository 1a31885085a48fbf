#include "platform/system_hints.h"

namespace vexor {

// Windows Defender Firewall drops datagrams to a program that has not been allowed yet, and a
// prompt dismissed on the first search, or a network set to Public, leaves it so without a
// word: the most likely cause of a silent card on a laptop.
std::string SilentCardHint(std::uint16_t port) {
    return "On Windows the firewall is the likely cause: allow vexor.exe and vexor-cli.exe, which "
           "receive the replies by UDP from port " +
           std::to_string(port) +
           ", on private networks (Windows Security > Firewall & network protection > Allow an app "
           "through firewall), and set the recorders' network to Private.";
}

}  // namespace vexor
