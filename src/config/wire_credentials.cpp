/*
 * Keeps a user name and password in wire form and overwrites their characters before the storage
 * is given up. FromTyped converts both texts or yields nothing, while assignment, moving and
 * destruction go through Wipe.
 */
#include "config/wire_credentials.h"

#include "platform/wire_text.h"

#include <openssl/crypto.h>

namespace vexor {
namespace {

void WipeString(std::string& text) {
    // The overwrite has to come before clear(), which sets the size to 0 but leaves the characters
    // in the buffer.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

WireCredentials::WireCredentials(std::string_view userWire, std::string_view passwordWire)
    : user_(userWire), password_(passwordWire) {}

std::optional<WireCredentials> WireCredentials::FromTyped(std::string_view user, std::string_view password,
                                                          std::string_view charset) {
    auto userWire = ToWireText(user, charset);
    auto passwordWire = ToWireText(password, charset);
    std::optional<WireCredentials> made;
    if (userWire && passwordWire) made.emplace(*userWire, *passwordWire);
    // Both outcomes reach these wipes: if just the password fails to convert, the user name's
    // converted text is still overwritten.
    if (userWire) WipeString(*userWire);
    if (passwordWire) WipeString(*passwordWire);
    return made;
}

WireCredentials::WireCredentials(const WireCredentials& other) : user_(other.user_), password_(other.password_) {}

WireCredentials& WireCredentials::operator=(const WireCredentials& other) {
    // On self-assignment Wipe would empty the source before it is copied.
    if (this != &other) {
        // Wiped first, because assigning a longer text may free the old buffer with its characters
        // still in it.
        Wipe();
        user_ = other.user_;
        password_ = other.password_;
    }
    return *this;
}

// A moved-from string may keep its characters in its own small buffer, so the source is copied
// and wiped instead of moved.
WireCredentials::WireCredentials(WireCredentials&& other) noexcept : user_(other.user_), password_(other.password_) {
    other.Wipe();
}

WireCredentials& WireCredentials::operator=(WireCredentials&& other) noexcept {
    if (this != &other) {
        Wipe();
        user_ = other.user_;
        password_ = other.password_;
        other.Wipe();
    }
    return *this;
}

WireCredentials::~WireCredentials() {
    Wipe();
}

void WireCredentials::Wipe() {
    WipeString(user_);
    WipeString(password_);
}

}  // namespace vexor
