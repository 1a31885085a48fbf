#include "device_argument.h"

#include <arpa/inet.h>

namespace vexor::cli {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::array<std::uint8_t, 6>> ParseMacArgument(const std::string& text) {
    std::size_t step = 0;
    if (text.size() == 12) {
        step = 2;
    } else if (text.size() == 17 && (text[2] == ':' || text[2] == '-')) {
        step = 3;
    } else {
        return std::nullopt;
    }
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t k = 0; k < mac.size(); ++k) {
        const std::size_t at = k * step;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        if (step == 3 && k + 1 < mac.size() && text[at + 2] != text[2]) return std::nullopt;
        mac[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return mac;
}

bool IsIpv4Argument(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace vexor::cli
