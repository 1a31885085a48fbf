#include "platform/ipv4.h"

#include <charconv>
#include <cstring>

namespace vexor {

Ipv4 Ipv4::FromNetwork(std::uint32_t value) {
    // Network order is the four bytes in memory, first field first, whatever the host's order.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    return FromBytes(bytes);
}

std::optional<Ipv4> Ipv4::Parse(std::string_view text) {
    std::uint32_t value = 0;
    int fields = 0;
    std::size_t at = 0;
    for (;;) {
        // One field: one to three digits, no leading zero, at most 255.
        const std::size_t begin = at;
        unsigned field = 0;
        while (at < text.size() && at - begin < 3 && text[at] >= '0' && text[at] <= '9') {
            field = field * 10u + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - begin;
        if (digits == 0 || field > 255u || (digits > 1 && text[begin] == '0')) return std::nullopt;
        value = (value << 8) | field;
        if (++fields == 4) break;
        if (at >= text.size() || text[at] != '.') return std::nullopt;
        ++at;
    }
    if (at != text.size()) return std::nullopt;
    return FromHost(value);
}

std::uint32_t Ipv4::Network() const {
    const auto bytes = Bytes();
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

void Ipv4::CopyTo(std::uint8_t* out) const {
    const auto bytes = Bytes();
    std::memcpy(out, bytes.data(), bytes.size());
}

std::string Ipv4::ToString() const {
    // Written in place, not a std::to_string per field: a search writes three addresses of
    // every reply it takes.
    const auto bytes = Bytes();
    char text[15];
    char* end = text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each field takes at most three digits and its dot.
        if (i != 0) *end++ = '.';
        end = std::to_chars(end, end + 3, bytes[i]).ptr;
    }
    return std::string(text, end);
}

}  // namespace vexor
