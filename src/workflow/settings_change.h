#pragma once

#include "config/config_client.h"
#include "discovery/device_record.h"
#include "discovery/device_searcher.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vexor {

// A user name and password as typed (UTF-8). Wiped when it goes.
struct Credentials {
    std::string user;
    std::string password;

    Credentials() = default;
    Credentials(const std::string& userName, const std::string& secret);
    Credentials(const Credentials& other) = default;
    Credentials& operator=(const Credentials& other);
    Credentials(Credentials&& other) noexcept;
    Credentials& operator=(Credentials&& other) noexcept;
    ~Credentials();
    void Wipe();
};

// Overwrites a string's characters before it is released.
void WipeText(std::string& text);

// The recorder to change, as the search that listed it saw it. Everything the requests
// send back unchanged (name, web port, further addresses) comes from `record`'s bytes.
struct ChangeTarget {
    DeviceRecord record;
    std::string localAddress;  // of the interface through which it answered
    std::string destination;   // its own address, or the broadcast target of that interface

    std::string MacText() const;
    std::string IpText() const;
};

// Why a recorder cannot be the target of a change; empty when it can.
struct TargetLookup {
    std::optional<ChangeTarget> target;
    std::string problem;
};

// The recorder with this hardware address in the searcher's table (read after Done). It
// gets its requests by unicast when its address lies in the subnet of the interface it
// answered through and no other recorder of the table has that address; otherwise by
// `broadcastTarget` on that interface, where it recognises its requests by hardware address.
TargetLookup FindChangeTarget(const DeviceSearcher& searcher, const std::string& macText,
                              const std::string& broadcastTarget);

struct NewSettings {
    bool dhcp = false;
    Ipv4Bytes ip{};
    Ipv4Bytes netmask{};
    Ipv4Bytes gateway{};
};

// Whether a record from a search after the change shows the new settings: the address mode,
// and for a static address the address, netmask and gateway.
bool SeenWithNewSettings(const DeviceRecord& record, const NewSettings& settings);

struct ChangeRequest {
    ChangeTarget target;
    NewSettings settings;
    Credentials credentials;  // the first login attempt; usually the default credentials
};

enum class ChangeResult {
    Verified,         // accepted, and a search after the settle time saw the new settings
    Accepted,         // accepted; no search was asked for
    AcceptedNotSeen,  // accepted, but the search after the settle time did not see them
    RefusedLogin,     // the recorder refused the credentials and no others were given
    NotAnswered,      // the recorder did not answer the login
    SettingsRefused,  // the recorder refused the new settings
    SettingsTimedOut, // the recorder did not answer the new settings
    NotSent,          // a request could not be built or sent
    Cancelled,
};

const char* ChangeResultName(ChangeResult result);

struct ChangeOutcome {
    ChangeResult result = ChangeResult::NotSent;
    std::string message;                // a sentence for the user; never holds credentials
    std::optional<DeviceRecord> seen;  // the recorder as the verifying search found it
};

enum class ChangePhase { Login, Settings, Settling, Verifying };

struct ChangeOptions {
    ClientOptions client;
    SearchOptions search;  // for the verifying search
    // From sending the new settings to the end of the run: the time a recorder needs to take
    // them over. Shorter only for simulators and tests; zero returns at the acceptance.
    std::chrono::milliseconds settle{20000};
    // Search after the settle time and compare what the recorder shows.
    bool verify = true;
};

// What a front end supplies; both are called on the thread that runs the change.
struct ChangeHooks {
    // Asked after a refused login, with the attempt number (1 for the first prompt).
    // Nothing: the user gave up.
    std::function<std::optional<Credentials>(int attempt)> askCredentials;
    // The phase, and during Settling the whole seconds left.
    std::function<void(ChangePhase phase, int secondsLeft)> progress;
};

// One settings change of one recorder: login (with a prompt after each refusal), the new
// settings, the settle time, and a search that verifies the result by hardware address.
// Run blocks; Cancel may be called from any thread and makes Run return soon.
class SettingsChange {
public:
    explicit SettingsChange(ChangeOptions options);
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;

    ChangeOutcome Run(ChangeRequest request, const ChangeHooks& hooks);
    void Cancel();
    bool Cancelled() const;

private:
    enum class Wait { Accepted, Refused, TimedOut, Cancelled };
    Wait WaitForAnswer(const ConfigClient& client, bool login);
    // False when cancelled first.
    bool Pause(std::chrono::milliseconds duration);
    ChangeOutcome Verify(const ChangeRequest& request, const ChangeHooks& hooks);

    ChangeOptions options_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool cancelled_ = false;
};

}  // namespace vexor
