#include "platform/ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace vexor {

Ipv4 Ipv4::FromNetwork(std::uint32_t value) {
    return Ipv4(ntohl(value));
}

std::optional<Ipv4> Ipv4::Parse(std::string_view text) {
    // inet_pton wants a terminated string; a longer text is no dotted quad anyway.
    char terminated[INET_ADDRSTRLEN] = {};
    if (text.size() >= sizeof terminated || text.find('\0') != std::string_view::npos) return std::nullopt;
    std::memcpy(terminated, text.data(), text.size());
    in_addr address{};
    if (inet_pton(AF_INET, terminated, &address) != 1) return std::nullopt;
    return FromNetwork(address.s_addr);
}

std::uint32_t Ipv4::Network() const {
    return htonl(value_);
}

void Ipv4::CopyTo(std::uint8_t* out) const {
    const auto bytes = Bytes();
    std::memcpy(out, bytes.data(), bytes.size());
}

std::string Ipv4::ToString() const {
    const auto bytes = Bytes();
    std::string text;
    text.reserve(15);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

}  // namespace vexor
