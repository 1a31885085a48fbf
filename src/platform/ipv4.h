#pragma once

// <string> before <compare>: Qt's moc, which reads every header a Q_OBJECT class includes,
// cannot parse <compare> as the first standard header it meets.
#include <string>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexor {

// An IPv4 address or netmask. Held in host order, first field in the most significant
// byte, so that comparisons and subnet masks work on the number; the wire and the socket
// API take it in network order (the same four bytes, first field first).
class Ipv4 {
public:
    constexpr Ipv4() = default;

    static constexpr Ipv4 FromHost(std::uint32_t value) { return Ipv4(value); }
    static Ipv4 FromNetwork(std::uint32_t value);
    // Four bytes as the wire and the device description carry them.
    static constexpr Ipv4 FromBytes(const std::uint8_t* bytes) {
        return Ipv4((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                    std::uint32_t{bytes[3]});
    }
    static constexpr Ipv4 FromBytes(const std::array<std::uint8_t, 4>& bytes) { return FromBytes(bytes.data()); }
    // The netmask of a prefix length from 0 to 32.
    static constexpr Ipv4 MaskOfPrefix(int length) {
        return Ipv4(length <= 0 ? 0u : length >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> length));
    }

    // A dotted quad exactly as inet_pton reads one: four decimal fields from 0 to 255, no
    // leading zero, sign or blank; anything else is no address.
    static std::optional<Ipv4> Parse(std::string_view text);

    constexpr std::uint32_t Host() const { return value_; }
    std::uint32_t Network() const;
    constexpr std::array<std::uint8_t, 4> Bytes() const {
        return {static_cast<std::uint8_t>(value_ >> 24), static_cast<std::uint8_t>(value_ >> 16),
                static_cast<std::uint8_t>(value_ >> 8), static_cast<std::uint8_t>(value_)};
    }
    void CopyTo(std::uint8_t* out) const;
    std::string ToString() const;

    constexpr bool IsZero() const { return value_ == 0u; }

    // As a netmask: one unbroken run of ones from the first bit (0.0.0.0 and
    // 255.255.255.255 included).
    constexpr bool IsContiguousMask() const {
        const std::uint32_t hosts = ~value_;
        return (hosts & (hosts + 1u)) == 0u;
    }
    // The ones from the first bit on, up to the first zero.
    constexpr int PrefixLength() const {
        int length = 0;
        for (std::uint32_t bit = 0x80000000u; bit != 0u && (value_ & bit) != 0u; bit >>= 1) ++length;
        return length;
    }

    // The network and broadcast addresses of this address's subnet under `netmask`.
    constexpr Ipv4 NetworkOf(Ipv4 netmask) const { return Ipv4(value_ & netmask.value_); }
    constexpr Ipv4 BroadcastOf(Ipv4 netmask) const { return Ipv4(value_ | ~netmask.value_); }
    constexpr bool SameSubnet(Ipv4 other, Ipv4 netmask) const { return NetworkOf(netmask) == other.NetworkOf(netmask); }

    friend constexpr bool operator==(Ipv4, Ipv4) = default;
    friend constexpr auto operator<=>(Ipv4, Ipv4) = default;

private:
    constexpr explicit Ipv4(std::uint32_t value) : value_(value) {}
    std::uint32_t value_ = 0;
};

}  // namespace vexor
