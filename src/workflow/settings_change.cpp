#include "workflow/settings_change.h"

#include "config/requests.h"
#include "discovery/accessors.h"
#include "platform/net_interfaces.h"
#include "platform/wire_text.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string_view>

namespace vexor {

void WipeText(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

Credentials::Credentials(const std::string& userName, const std::string& secret)
    : user(userName), password(secret) {}

Credentials& Credentials::operator=(const Credentials& other) {
    if (this != &other) {
        Wipe();
        user = other.user;
        password = other.password;
    }
    return *this;
}

// A moved-from string may keep its characters in its own small buffer, so the source is
// copied and wiped instead of moved.
Credentials::Credentials(Credentials&& other) noexcept : user(other.user), password(other.password) {
    other.Wipe();
}

Credentials& Credentials::operator=(Credentials&& other) noexcept {
    if (this != &other) {
        Wipe();
        user = other.user;
        password = other.password;
        other.Wipe();
    }
    return *this;
}

Credentials::~Credentials() {
    Wipe();
}

void Credentials::Wipe() {
    WipeText(user);
    WipeText(password);
}

std::string ChangeTarget::MacText() const {
    return FormatMac(record.info.data() + info::kMacAddress);
}

std::string ChangeTarget::IpText() const {
    return FormatIpv4(record.info.data() + info::kIpAddress);
}

TargetLookup FindChangeTarget(const DeviceSearcher& searcher, const std::string& macText,
                              const std::string& broadcastTarget) {
    TargetLookup lookup;
    const int i = searcher.FindIndexByMac(macText);
    if (i < 0) {
        lookup.problem = "No recorder with the hardware address " + macText + " was found.";
        return lookup;
    }
    const DeviceRecord& record = searcher.records[static_cast<std::size_t>(i)];
    const auto k = static_cast<std::size_t>(record.interfaceIndex);
    if (k >= searcher.endpoints.size() || !searcher.endpoints[k]) {
        lookup.problem = "The interface through which the recorder answered is gone.";
        return lookup;
    }

    ChangeTarget target;
    target.record = record;
    target.localAddress = searcher.endpoints[k]->localAddress();
    const std::string ip = target.IpText();

    bool shared = false;
    for (int j = 0; j < searcher.deviceCount && !shared; ++j) {
        const auto& other = searcher.records[static_cast<std::size_t>(j)];
        shared = j != i && other.isUnique && GetIpText(j, searcher) == ip;
    }
    const auto owner = FindInterfaceOwning(target.localAddress);
    const bool ownSubnet = owner && InSameSubnet(ip, target.localAddress, owner->netmask) && ip != owner->address;
    // Unicast reaches exactly one host: never right for an address that several
    // recorders share, and impossible for one outside the link's subnet.
    target.destination = ownSubnet && !shared ? ip : broadcastTarget;
    lookup.target = std::move(target);
    return lookup;
}

const char* ChangeResultName(ChangeResult result) {
    switch (result) {
        case ChangeResult::Verified:
            return "verified";
        case ChangeResult::Accepted:
            return "accepted";
        case ChangeResult::AcceptedNotSeen:
            return "accepted-not-seen";
        case ChangeResult::RefusedLogin:
            return "refused-login";
        case ChangeResult::NotAnswered:
            return "not-answered";
        case ChangeResult::SettingsRefused:
            return "settings-refused";
        case ChangeResult::SettingsTimedOut:
            return "settings-timed-out";
        case ChangeResult::NotSent:
            return "not-sent";
        case ChangeResult::Cancelled:
            return "cancelled";
    }
    return "unknown";
}

namespace {

using namespace std::chrono_literals;
constexpr auto kPollPause = 25ms;
// The client ends every wait after 3 s by itself; this outer bound only guards against a
// timer that never fires.
constexpr auto kAnswerBound = 7500ms;
constexpr auto kSearchBound = 6s;

ChangeOutcome Outcome(ChangeResult result, std::string message) {
    ChangeOutcome outcome;
    outcome.result = result;
    outcome.message = std::move(message);
    return outcome;
}

template <std::size_t N>
std::array<std::uint8_t, N> Field(const DeviceRecord& record, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), record.info.data() + offset, N);
    return bytes;
}

struct WireCredentials {
    std::optional<std::string> user;
    std::optional<std::string> password;
    ~WireCredentials() {
        if (user) WipeText(*user);
        if (password) WipeText(*password);
    }
};

}  // namespace

bool SeenWithNewSettings(const DeviceRecord& record, const NewSettings& settings) {
    if (settings.dhcp) return record.info[info::kDhcpEnabled] == 1;
    return record.info[info::kDhcpEnabled] == 0 && Field<4>(record, info::kIpAddress) == settings.ip &&
           Field<4>(record, info::kNetmask) == settings.netmask && Field<4>(record, info::kGateway) == settings.gateway;
}

SettingsChange::SettingsChange(ChangeOptions options) : options_(std::move(options)) {}

void SettingsChange::Cancel() {
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
    }
    wake_.notify_all();
}

bool SettingsChange::Cancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool SettingsChange::Pause(std::chrono::milliseconds duration) {
    std::unique_lock guard(lock_);
    return !wake_.wait_for(guard, duration, [this] { return cancelled_; });
}

SettingsChange::Wait SettingsChange::WaitForAnswer(const ConfigClient& client, bool login) {
    const auto end = std::chrono::steady_clock::now() + kAnswerBound;
    while (std::chrono::steady_clock::now() < end) {
        if (!Pause(kPollPause)) return Wait::Cancelled;
        switch (client.State()) {
            case Waiting:
                continue;
            case Ready:
                if (!login || client.loginAccepted.load(std::memory_order_acquire) == 1) return Wait::Accepted;
                return Wait::Refused;
            case TimedOut:
                return Wait::TimedOut;
            default:
                return Wait::Refused;
        }
    }
    return Wait::TimedOut;
}

ChangeOutcome SettingsChange::Run(ChangeRequest request, const ChangeHooks& hooks) {
    const auto progress = [&](ChangePhase phase, int seconds) {
        if (hooks.progress) hooks.progress(phase, seconds);
    };
    const ChangeTarget& target = request.target;
    const DeviceRecord& record = target.record;
    const int version = record.protocolVersion;
    const auto deviceIp = Field<4>(record, info::kIpAddress);
    const auto mac = Field<6>(record, info::kMacAddress);
    const std::string& charset = options_.client.charset;

    ConfigClient client(options_.client);
    client.requestDestination = target.destination;
    Credentials credentials = std::move(request.credentials);

    for (int attempt = 0;;) {
        if (Cancelled()) return Outcome(ChangeResult::Cancelled, "Cancelled.");
        progress(ChangePhase::Login, 0);
        WireCredentials wire;
        wire.user = ToWireText(credentials.user, charset);
        wire.password = ToWireText(credentials.password, charset);
        if (!wire.user || !wire.password) {
            return Outcome(ChangeResult::NotSent, RequestErrorText(RequestError::NotConvertible));
        }
        if (auto error = CheckCredentials(*wire.user, *wire.password, version); error != RequestError::None) {
            return Outcome(ChangeResult::NotSent, RequestErrorText(error));
        }
        if (!client.Open(target.localAddress)) {
            return Outcome(ChangeResult::NotSent,
                           "Check network Failed! The interface " + target.localAddress + " could not be opened.");
        }
        client.loginAccepted.store(0, std::memory_order_release);
        if (!client.RequestLogin(*wire.password, deviceIp, mac, *wire.user, version, record.clockDelta)) {
            return Outcome(ChangeResult::NotSent, RequestErrorText(client.lastError));
        }
        switch (WaitForAnswer(client, true)) {
            case Wait::Accepted:
                break;
            case Wait::Cancelled:
                return Outcome(ChangeResult::Cancelled, "Cancelled.");
            case Wait::TimedOut:
                return Outcome(ChangeResult::NotAnswered, "The recorder did not answer.");
            case Wait::Refused: {
                std::optional<Credentials> next;
                if (hooks.askCredentials && !Cancelled()) next = hooks.askCredentials(++attempt);
                if (Cancelled()) return Outcome(ChangeResult::Cancelled, "Cancelled.");
                if (!next) {
                    return Outcome(ChangeResult::RefusedLogin, "The recorder refused the user name or password.");
                }
                credentials = std::move(*next);
                continue;
            }
        }
        break;
    }
    credentials.Wipe();

    progress(ChangePhase::Settings, 0);
    // Everything the change does not touch goes back exactly as the recorder reported it.
    const std::string_view nameWire(reinterpret_cast<const char*>(record.info.data() + info::kDeviceName),
                                    info::kDeviceNameSize);
    const auto& s = request.settings;
    const auto sent = std::chrono::steady_clock::now();
    if (!client.RequestSetNetwork(s.ip, s.netmask, deviceIp, mac, nameWire, GetLe16(record.info.data() + info::kWebPort),
                                  static_cast<std::uint8_t>(s.dhcp ? 1 : 0), s.gateway,
                                  Field<4>(record, info::kExtraAddress1), Field<4>(record, info::kExtraAddress2),
                                  version, record.clockDelta)) {
        client.ForgetCredentials();
        return Outcome(ChangeResult::NotSent, RequestErrorText(client.lastError));
    }
    const Wait answer = WaitForAnswer(client, false);
    client.ForgetCredentials();
    switch (answer) {
        case Wait::Accepted:
            break;
        case Wait::Cancelled:
            return Outcome(ChangeResult::Cancelled, "Cancelled.");
        case Wait::TimedOut:
            return Outcome(ChangeResult::SettingsTimedOut, "Time out!");
        case Wait::Refused:
            return Outcome(ChangeResult::SettingsRefused, "Network Settings Failed");
    }
    // The recorder needs this long to take over its new settings before it answers a search.
    const auto settled = sent + options_.settle;
    for (auto now = std::chrono::steady_clock::now(); now < settled; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(settled - now);
        progress(ChangePhase::Settling, static_cast<int>(left.count()));
        // Wake when the whole seconds left drop by one.
        const auto step = (settled - now) - (left - 1s);
        if (!Pause(std::chrono::ceil<std::chrono::milliseconds>(step))) {
            return Outcome(ChangeResult::Cancelled, "Cancelled.");
        }
    }
    if (!options_.verify) return Outcome(ChangeResult::Accepted, "The recorder accepted the new settings.");
    return Verify(request, hooks);
}

ChangeOutcome SettingsChange::Verify(const ChangeRequest& request, const ChangeHooks& hooks) {
    if (hooks.progress) hooks.progress(ChangePhase::Verifying, 0);
    DeviceSearcher searcher(options_.search);
    if (searcher.Start() != Searching) {
        return Outcome(ChangeResult::AcceptedNotSeen,
                       "The recorder accepted the new settings, but the search that should confirm them could not "
                       "run (Check network Failed!).");
    }
    const auto end = std::chrono::steady_clock::now() + kSearchBound;
    while (searcher.State() == Searching && std::chrono::steady_clock::now() < end) {
        if (!Pause(kPollPause)) return Outcome(ChangeResult::Cancelled, "Cancelled.");
    }
    const std::string macText = request.target.MacText();
    const int i = searcher.State() == Done ? searcher.FindIndexByMac(macText) : -1;
    if (i < 0) {
        return Outcome(ChangeResult::AcceptedNotSeen,
                       "The recorder accepted the new settings but did not answer the search after the wait.");
    }
    ChangeOutcome outcome;
    outcome.seen = searcher.records[static_cast<std::size_t>(i)];
    if (!SeenWithNewSettings(*outcome.seen, request.settings)) {
        outcome.result = ChangeResult::AcceptedNotSeen;
        outcome.message = "The recorder accepted the new settings but was not seen with them after the wait.";
        return outcome;
    }
    outcome.result = ChangeResult::Verified;
    std::string name = GetDeviceName(i, searcher);
    outcome.message = (name.empty() ? macText : name) + " now answers at " + GetIpText(i, searcher);
    return outcome;
}

}  // namespace vexor
