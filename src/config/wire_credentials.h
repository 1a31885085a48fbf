#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexor {

// A user name and password as the requests carry them: in the device's character set. Made once,
// where what the user typed enters a change, and handed on as such to every request of it, so
// that no step converts them back and forth. Wiped when it goes.
class WireCredentials {
public:
    WireCredentials() = default;
    WireCredentials(std::string_view userWire, std::string_view passwordWire);
    // What the user typed (UTF-8) in `charset`; nothing when a character has no form there.
    static std::optional<WireCredentials> FromTyped(std::string_view user, std::string_view password,
                                                    std::string_view charset);

    WireCredentials(const WireCredentials& other);
    WireCredentials& operator=(const WireCredentials& other);
    WireCredentials(WireCredentials&& other) noexcept;
    WireCredentials& operator=(WireCredentials&& other) noexcept;
    ~WireCredentials();

    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    bool Empty() const { return user_.empty() && password_.empty(); }
    void Wipe();

private:
    std::string user_;
    std::string password_;
};

}  // namespace vexor
