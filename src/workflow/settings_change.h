#pragma once

#include "config/config_client.h"
#include "discovery/device_record.h"
#include "discovery/device_searcher.h"
#include "platform/stop_signal.h"
#include "workflow/address_guard.h"
#include "workflow/address_prober.h"
#include "workflow/apply_checks.h"
#include "workflow/change_target.h"

#include <chrono>
#include <functional>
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

// Why a recorder cannot be the target of a change; empty when it can.
struct TargetLookup {
    std::optional<ChangeTarget> target;
    std::string problem;
};

// The recorder with this hardware address in the searcher's table (read after Done). It
// gets its requests by unicast when its address lies in the subnet of the interface it
// answered through and no other recorder of the table has that address; otherwise by
// `broadcastTarget` on that interface, where it recognises its requests by hardware address.
TargetLookup FindChangeTarget(const DeviceSearcher& searcher, const std::string& macText, Ipv4 broadcastTarget);

// Whether a record from a search after the change shows the new settings: the address mode,
// and for a static address the address, netmask and gateway.
bool SeenWithNewSettings(const DeviceRecord& record, const NewSettings& settings);

// How a search after the settle time (read after Done) and a look at the link show the change of
// the recorder `macText` to `settings`.
struct ChangeSeen {
    enum Kind { NotSeen, OtherSettings, Alone, NotAlone } kind = NotSeen;
    std::optional<DeviceRecord> record;  // the recorder as the search found it
    std::vector<std::string> holders;    // NotAlone: the others at its address, by hardware address
};
ChangeSeen JudgeChange(const DeviceSearcher& searcher, const std::string& macText, const NewSettings& settings,
                       const LinkLook& look);

// "Two devices answer at 10.61.0.22: this recorder and 02:4e:7a:00:00:09."
std::string ConflictText(const std::string& ip, const std::vector<std::string>& holders);

// The settle wait of a single change and of a batch: tells `left` the whole seconds left each
// time they drop by one, and waits until then through `pause`, which is false when the wait was
// cut short. True when `until` was reached.
bool CountDown(std::chrono::steady_clock::time_point until, const std::function<void(int)>& left,
               const std::function<bool(std::chrono::milliseconds)>& pause);

// How a search that ran while the link was probed ended.
enum class SearchEnd {
    Done,        // the table is complete
    NotStarted,  // no probe could be sent ("Check network Failed!")
    NotDone,     // still not done well after its time: a timer that never fired
    Stopped,     // `stopped` turned true before or while it ran
};

// Starts `searcher` and, while it listens, asks the link about `probes` (their looks go to
// `looks`, one for each, in order); then waits until the search is done or `stopped` says so.
SearchEnd SearchWhileProbing(DeviceSearcher& searcher, AddressProber& prober,
                             const std::vector<std::optional<LinkProbe>>& probes, std::vector<LinkLook>& looks,
                             const std::function<bool()>& stopped);

// A recorder whose new settings a search is to confirm.
struct ChangeToVerify {
    std::string mac;
    NewSettings settings;
    Ipv4 localAddress;  // of the interface it answered through before the change
};

struct Verification {
    SearchEnd end = SearchEnd::NotStarted;
    std::vector<ChangeSeen> seen;  // with Done: how the search saw each change, in order
};

// The search after the settle time, for a single change and for a batch alike: whatever else
// holds a new static address is asked while it listens, and each change is judged once it is done.
Verification VerifyingSearch(const SearchOptions& search, AddressProber& prober,
                             const std::vector<ChangeToVerify>& changes, const std::function<bool()>& stopped);

struct ChangeRequest {
    ChangeTarget target;
    NewSettings settings;
    Credentials credentials;  // the first login attempt; usually the default credentials
    // Every device the search that listed the target saw (HoldersOf): the new address must be
    // held by none of them but the target itself.
    std::vector<AddressHolder> holders;
};

enum class ChangeResult {
    Verified,          // accepted, and a search after the settle time saw the new settings
    Accepted,          // accepted; no search was asked for
    AcceptedNotSeen,   // accepted, but the search after the settle time did not see them
    RefusedLogin,      // the recorder refused the credentials and no others were given
    NotAnswered,       // the recorder did not answer the login
    SettingsRefused,   // the recorder refused the new settings
    SettingsTimedOut,  // the recorder did not answer the new settings
    NotSent,           // a request could not be built or sent
    Cancelled,         // cancelled before the recorder accepted the new settings
    AddressHeld,       // nothing sent: the new address breaks a rule or something else holds it
    Conflict,          // accepted and seen with the new settings, but not alone at the address
    Interrupted,       // stopped after the new settings were sent, before they were verified
};

const char* ChangeResultName(ChangeResult result);

// What became of a change: its result and the facts behind it, which each front end decides by;
// `message` is the core's own sentence, which the journal keeps.
struct ChangeOutcome {
    ChangeResult result = ChangeResult::NotSent;
    std::string message;  // a sentence for the user; never holds credentials
    // NotSent: the request that could not be built or sent, and why (None: not a request's fault).
    RequestError requestError = RequestError::None;
    // AddressHeld: the address rule the new settings break (check Ok: none), or who holds the
    // address, with the facts of AddressVerdict.
    ApplyExplanation rule;
    AddressRefusal refusal = AddressRefusal::None;
    Ipv4 address;                      // the address refused
    std::string holderMac;             // the holder's hardware address, where one is known
    std::string holderName;            // the holder's name, where the search found it (may be empty)
    Ipv4 holderIp;                     // where the search found the holder
    std::string interfaceName;         // MachineAddress: the interface of this machine holding it
    std::optional<DeviceRecord> seen;  // the recorder as the verifying search found it
    std::vector<std::string> holders;  // Conflict: the hardware addresses of the others at the address
    std::string note;                  // what the address check could not check; said, not held against
    // The journal did not take every event of this change: with NotSent it could not record the
    // plan, so nothing was sent; otherwise the change went on and its record is incomplete.
    bool unrecorded = false;
};

enum class ChangePhase { Checking, Login, Settings, Settling, Verifying };

class Journal;

struct ChangeOptions {
    ClientOptions client;
    SearchOptions search;  // for the verifying search
    // From sending the new settings to the end of the run: the time a recorder needs to take
    // them over. Shorter only for simulators and tests; zero returns at the acceptance.
    std::chrono::milliseconds settle{20000};
    // Search after the settle time and compare what the recorder shows.
    bool verify = true;
    // Refuse an address that breaks the address rules or that something else holds, before
    // anything is sent. Off only where the caller checked it already (a batch's plan check).
    bool guard = true;
    ProbeOptions probe;  // the link checks of the guard and of the verification
    // Every event of the change is appended here when set; `run` names the change there (a new
    // id when empty).
    Journal* journal = nullptr;
    std::string run;
};

// What a front end supplies; both are called on the thread that runs the change.
struct ChangeHooks {
    // Asked after a refused login, with the attempt number (1 for the first prompt).
    // Nothing: the user gave up.
    std::function<std::optional<Credentials>(int attempt)> askCredentials;
    // The phase, and during Settling the whole seconds left.
    std::function<void(ChangePhase phase, int secondsLeft)> progress;
    // What the address check could not check, once, before anything is sent; the outcome's
    // note carries it too.
    std::function<void(const std::string& note)> noted;
};

// One settings change of one recorder: the address check, login (with a prompt after each
// refusal), the new settings, the settle time, and a search that verifies the result by hardware
// address and that the recorder is alone at its new address. Run blocks; Cancel may be called
// from any thread and makes Run return soon. Stop is the gentle form: nothing more is sent, but
// an answer in flight is waited for (at most the client's time-out), so that the outcome says
// whether the recorder took the new settings (Interrupted) or not (Cancelled).
class SettingsChange {
public:
    explicit SettingsChange(ChangeOptions options);
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;

    ChangeOutcome Run(ChangeRequest request, const ChangeHooks& hooks);
    void Cancel();
    void Stop();
    bool Cancelled() const;
    bool Stopped() const;  // Stop or Cancel was called

private:
    enum class Wait { Accepted, Refused, TimedOut, Cancelled };
    struct Record;
    Wait WaitForAnswer(const ConfigClient& client, bool login);
    // False when cancelled first; with `orStopped`, also when stopped first.
    bool Pause(std::chrono::milliseconds duration, bool orStopped = false);
    // Why the new address is not the recorder's to take, if it is not; `note` gets what could not
    // be checked.
    std::optional<ChangeOutcome> Guard(const ChangeRequest& request, std::string& note);
    ChangeOutcome Verify(const ChangeRequest& request, const ChangeHooks& hooks);

    AddressProber prober_;

    ChangeOptions options_;
    StopSignal cancel_;  // Cancel: nothing more is waited for
    StopSignal stop_;    // Stop or Cancel: nothing more is sent
};

}  // namespace vexor
