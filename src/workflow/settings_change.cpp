/*
 * Changes a recorder's network settings and finds out whether the change took hold.
 * FindChangeTarget decides where the requests go; Run then checks the new address, journals the
 * plan, logs in, sends the settings, waits for the recorder to settle and searches for it again.
 * Two signals, cancel_ and stop_, break into that sequence, and what they mean for the outcome
 * depends on whether the settings have been sent. The searching and judging functions are free of
 * any one change's state, so one search can verify several changes.
 */
#include "workflow/settings_change.h"

#include "config/requests.h"
#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "platform/net_interfaces.h"
#include "workflow/apply_checks.h"
#include "workflow/change_journal.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vexor {

// Overwrites the characters before clearing, because after clear() the size is zero and nothing
// would be left to overwrite. OPENSSL_cleanse is used since a compiler may drop a plain memset on
// memory that is not read again.
void WipeText(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

Credentials::Credentials(const std::string& userName, const std::string& secret) : user(userName), password(secret) {}

Credentials& Credentials::operator=(const Credentials& other) {
    // Assigning to itself must do nothing: the wipe below would erase the very strings about to be
    // copied. The wipe comes first because assignment may release the old buffer, or overwrite
    // only part of it, with the former secret still inside.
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

// Looks the recorder up by hardware address and settles how to reach it. On failure `problem`
// holds the text for the user and `target` is left unset, so callers must test it first.
TargetLookup FindChangeTarget(const DeviceSearcher& searcher, const std::string& macText, Ipv4 broadcastTarget) {
    TargetLookup lookup;
    const auto found = searcher.RecordByMac(macText);
    if (!found) {
        lookup.problem = "No recorder with the hardware address " + macText + " was found.";
        return lookup;
    }
    const DeviceRecord& record = *found;
    const auto endpoints = searcher.Endpoints();
    // A negative index would become a huge value here and fail the range test on the next line.
    const auto k = static_cast<std::size_t>(record.interfaceIndex);
    const auto local = k < endpoints.size() ? Ipv4::Parse(endpoints[k].local) : std::nullopt;
    if (!local) {
        lookup.problem = "The interface through which the recorder answered is gone.";
        return lookup;
    }

    ChangeTarget target;
    target.record = record;
    target.localAddress = *local;
    const Ipv4 ip = Ipv4::FromBytes(record.info.data() + info::kIpAddress);

    // Unique records differ by hardware address, so another holder is another recorder.
    const auto holders = HoldersOf(searcher);
    const bool shared = std::any_of(holders.begin(), holders.end(), [&](const AddressHolder& holder) {
        return holder.ip == ip && holder.mac != macText;
    });
    // The netmask comes from the interface that owns the local address now. If none does, the
    // subnet cannot be judged and the broadcast target is used.
    const auto owner = FindInterfaceOwning(local->ToString());
    const auto netmask = owner ? Ipv4::Parse(owner->netmask) : std::nullopt;
    const bool ownSubnet = netmask && ip.SameSubnet(*local, *netmask) && ip != *local;
    // Unicast reaches exactly one host: never right for an address that several
    // recorders share, and impossible for one outside the link's subnet.
    target.destination = ownSubnet && !shared ? ip : broadcastTarget;
    lookup.target = std::move(target);
    return lookup;
}

// These names go into the journal as the result of a change's last event. The switch has no
// default, so compilers can warn when a new result lacks a name; "unknown" is reached only by a
// value outside the enumeration.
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
        case ChangeResult::AddressHeld:
            return "address-held";
        case ChangeResult::Conflict:
            return "conflict";
        case ChangeResult::Interrupted:
            return "interrupted";
    }
    return "unknown";
}

namespace {

using namespace std::chrono_literals;
// The client's state is polled, so an answer is noticed up to about this much later.
constexpr auto kPollPause = 25ms;
// The client ends every wait after 3 s by itself; this outer bound only guards against a
// timer that never fires.
constexpr auto kAnswerBound = 7500ms;
// The searcher ends itself when its time is up; beyond that, this only guards against a
// timer that never fires.
constexpr auto kSearchMargin = 3s;

ChangeOutcome Outcome(ChangeResult result, std::string message) {
    ChangeOutcome outcome;
    outcome.result = result;
    outcome.message = std::move(message);
    return outcome;
}

// Copies N bytes out of the description. Nothing is checked: offset + N must lie within the
// record's info.
template <std::size_t N>
std::array<std::uint8_t, N> Field(const DeviceRecord& record, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), record.info.data() + offset, N);
    return bytes;
}

}  // namespace

// Under DHCP the address is handed out by a server and cannot be known beforehand, so the flag
// alone decides. For a fixed address the flag must be exactly 0 and all three addresses must
// match.
bool SeenWithNewSettings(const DeviceRecord& record, const NewSettings& settings) {
    if (settings.dhcp) return record.info[info::kDhcpEnabled] == 1;
    const NewSettings seen = NewSettings::Of(record.info);
    return record.info[info::kDhcpEnabled] == 0 && seen.ip == settings.ip && seen.netmask == settings.netmask &&
           seen.gateway == settings.gateway;
}

// Judges one change from a finished search and the look on the link. The tests build on each
// other: without a record the kind keeps its initial value, wrong settings end the judgement, and
// only a recorder seen with the right settings is checked for rivals at its address.
ChangeSeen JudgeChange(const DeviceSearcher& searcher, const std::string& macText, const NewSettings& settings,
                       const LinkLook& look) {
    ChangeSeen seen;
    seen.record = searcher.RecordByMac(macText);
    if (!seen.record) return seen;
    if (!SeenWithNewSettings(*seen.record, settings)) {
        seen.kind = ChangeSeen::OtherSettings;
        return seen;
    }
    // The address is taken from the record, not from `settings`, so the check also works for an
    // address obtained by DHCP.
    const Ipv4 ip = Ipv4::FromBytes(seen.record->info.data() + info::kIpAddress);
    for (const auto& holder : HoldersOf(searcher)) {
        if (holder.ip == ip && holder.mac != macText) seen.holders.push_back(holder.mac);
    }
    if (const auto other = LinkHolder(look, macText)) {
        // A rival may turn up in both the search and the probe; the lookup below keeps it from
        // being listed, and counted, twice.
        const std::string named = other->mac.value_or("a device that does not answer searches");
        if (std::find(seen.holders.begin(), seen.holders.end(), named) == seen.holders.end()) {
            seen.holders.push_back(named);
        }
    }
    seen.kind = seen.holders.empty() ? ChangeSeen::Alone : ChangeSeen::NotAlone;
    return seen;
}

std::string ConflictText(const std::string& ip, const std::vector<std::string>& holders) {
    std::string others;
    for (std::size_t k = 0; k < holders.size(); ++k) {
        if (k > 0) others += k + 1 == holders.size() ? " and " : ", ";
        others += holders[k];
    }
    return std::to_string(holders.size() + 1) + " devices answer at " + ip + ": this recorder and " + others + ".";
}

// Runs one search with the link probes inside its listening time. `looks` is sized before the
// first return, so it matches `probes` by index even when nothing was searched. The searcher must
// outlive the call, since its records are read afterwards.
SearchEnd SearchWhileProbing(DeviceSearcher& searcher, AddressProber& prober,
                             const std::vector<std::optional<LinkProbe>>& probes, std::vector<LinkLook>& looks,
                             const std::function<bool()>& stopped) {
    looks.assign(probes.size(), LinkLook{});
    if (stopped()) return SearchEnd::Stopped;
    if (searcher.Start() != Searching) return SearchEnd::NotStarted;
    // The probes take about as long as the search, so they run while it listens.
    looks = LookOnLink(prober, probes);
    // The deadline is counted from the end of the probes, so slow probes do not eat into the time
    // allowed for the search.
    const auto end = std::chrono::steady_clock::now() + searcher.options().duration + kSearchMargin;
    const bool done = searcher.WaitDone(end, stopped);
    // A stop outranks a search that finished at the same moment; callers then get no judgement.
    if (stopped()) {
        searcher.StopRounds();
        return SearchEnd::Stopped;
    }
    return done ? SearchEnd::Done : SearchEnd::NotDone;
}

// Verifies a batch of changes with a single search. `seen` is filled only when `end` is Done, with
// one entry per change in the same order, so callers must look at `end` before reading it.
Verification VerifyingSearch(const SearchOptions& search, AddressProber& prober,
                             const std::vector<ChangeToVerify>& changes, const std::function<bool()>& stopped) {
    const auto interfaces = SearchedInterfaces(search);
    std::vector<std::optional<LinkProbe>> probes;
    // Each change adds one entry, an empty one for DHCP, because probes, looks and changes are
    // matched by index below.
    for (const ChangeToVerify& change : changes) {
        // A recorder on DHCP has no address of its own choosing that something else could hold.
        probes.push_back(change.settings.dhcp
                             ? std::nullopt
                             : ProbeFor(change.settings.ip, change.localAddress, interfaces));
    }
    Verification verification;
    DeviceSearcher searcher(search);
    std::vector<LinkLook> looks;
    verification.end = SearchWhileProbing(searcher, prober, probes, looks, stopped);
    if (verification.end != SearchEnd::Done) return verification;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        verification.seen.push_back(JudgeChange(searcher, changes[k].mac, changes[k].settings, looks[k]));
    }
    return verification;
}

// Reports the whole seconds left until `until` and returns false as soon as a pause is broken off.
// With 2.3 s left it reports 3 and pauses 0.3 s, then reports 2 and pauses a full second. A time
// already past reports nothing and returns true.
bool CountDown(std::chrono::steady_clock::time_point until, const std::function<void(int)>& left,
               const std::function<bool(std::chrono::milliseconds)>& pause) {
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(until - now);
        left(static_cast<int>(seconds.count()));
        // Wake when the whole seconds left drop by one.
        const auto step = (until - now) - (seconds - 1s);
        // Rounded up so that the pause does not end just before the second changes; rounding down
        // could yield pauses of zero and a busy loop.
        if (!pause(std::chrono::ceil<std::chrono::milliseconds>(step))) return false;
    }
    return true;
}

// The journal of one change: every event with who, from what and to what.
struct SettingsChange::Record {
    Journal* journal;
    std::string run;
    // Held by reference, so the request must outlive this record. Run moves the credentials out of
    // it meanwhile; the entries use only the target and the settings.
    const ChangeRequest& request;
    const std::string& charset;
    // An event the journal did not take: the outcome says so, since what was sent cannot be
    // taken back once the record of it is lost.
    mutable bool lost = false;

    // Counts as written when there is no journal. A failed append is remembered in `lost`, so
    // callers that go on regardless still have it reported through End.
    bool Write(JournalEvent event, const std::string& result = {}, const std::string& reason = {}) const {
        if (journal == nullptr) return true;
        JournalEntry entry = JournalEntryFor(event, run, request.target, request.settings, charset);
        entry.result = result;
        entry.reason = reason;
        if (journal->Append(std::move(entry))) return true;
        lost = true;
        return false;
    }
    // The last event of a change, from its outcome.
    ChangeOutcome End(ChangeOutcome outcome) const {
        // Written before `lost` is read, so that a failure of this last entry shows in the outcome
        // too.
        Write(EventOf(outcome.result), ChangeResultName(outcome.result), outcome.message);
        outcome.unrecorded = lost;
        return outcome;
    }
    // Several results share an event: both refusals become Refused, both timeouts NotAnswered, and
    // the results that leave the recorder unchanged become Cancelled. The exact result stays in
    // the entry's result text.
    static JournalEvent EventOf(ChangeResult result) {
        switch (result) {
            case ChangeResult::Verified:
                return JournalEvent::Verified;
            case ChangeResult::Accepted:
                return JournalEvent::Accepted;
            case ChangeResult::AcceptedNotSeen:
                return JournalEvent::AcceptedNotSeen;
            case ChangeResult::Conflict:
                return JournalEvent::Conflict;
            case ChangeResult::RefusedLogin:
            case ChangeResult::SettingsRefused:
                return JournalEvent::Refused;
            case ChangeResult::NotAnswered:
            case ChangeResult::SettingsTimedOut:
                return JournalEvent::NotAnswered;
            case ChangeResult::Interrupted:
                return JournalEvent::Interrupted;
            case ChangeResult::NotSent:
            case ChangeResult::Cancelled:
            case ChangeResult::AddressHeld:
                break;
        }
        return JournalEvent::Cancelled;
    }
};

// Members are initialised in the order of their declaration, so prober_ must be declared before
// options_; otherwise it would read `options` after the move.
SettingsChange::SettingsChange(ChangeOptions options) : prober_(options.probe), options_(std::move(options)) {}

void SettingsChange::Cancel() {
    cancel_.Set();
    stop_.Set();
    prober_.Cancel();
}

// Gentler than Cancel: WaitForAnswer heeds only cancel_, so a request already sent still gets its
// answer awaited. The change then ends at the next check of Stopped or in the settling wait.
void SettingsChange::Stop() {
    stop_.Set();
    prober_.Cancel();
}

bool SettingsChange::Cancelled() const {
    return cancel_.IsSet();
}

bool SettingsChange::Stopped() const {
    return stop_.IsSet();
}

// Cancel sets both signals, so a wait on the stop ends at a cancel too.
bool SettingsChange::Pause(std::chrono::milliseconds duration, bool orStopped) {
    // True means the full time passed; false means the chosen signal was set.
    return !(orStopped ? stop_ : cancel_).WaitFor(duration);
}

// Polls the client until its request is decided. For a login, Ready alone is not enough:
// loginAccepted must be 1 as well, or the login counts as refused. For the settings Ready is
// success. States not named here count as a refusal.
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

// Returns nothing when the change may go ahead, possibly with a remark in `note`, and otherwise
// the finished outcome. The rules on the numbers come first because they need no traffic; the link
// is probed only for an address that passes them.
std::optional<ChangeOutcome> SettingsChange::Guard(const ChangeRequest& request, std::string& note) {
    const NewSettings& s = request.settings;
    // A recorder going to DHCP brings no address that could be checked.
    if (s.dhcp) return std::nullopt;
    const ApplyExplanation broken = ExplainApplyCheck(s.ip.Host(), s.netmask.Host(), s.gateway.Host(), false);
    if (broken.check != ApplyCheck::Ok) {
        ChangeOutcome refused = Outcome(ChangeResult::AddressHeld, ApplyExplanationText(broken));
        refused.rule = broken;
        return refused;
    }
    const auto probe = ProbeFor(s.ip, request.target.localAddress, SearchedInterfaces(options_.search));
    const auto looks = LookOnLink(prober_, {probe});
    // A stop also cuts the probe short, so its look must not be judged as a free address.
    if (Stopped()) return Outcome(ChangeResult::Cancelled, "Cancelled.");
    const AddressVerdict verdict = CheckAddressFree(request.target.MacText(), s.ip, s.netmask, request.holders,
                                                    ListAllIpv4Interfaces(), looks.front());
    if (verdict.refusal != AddressRefusal::None) {
        ChangeOutcome refused =
            Outcome(ChangeResult::AddressHeld, "The new address is not free: " + verdict.problem + ".");
        refused.refusal = verdict.refusal;
        refused.address = verdict.address;
        refused.holderMac = verdict.holderMac;
        refused.holderName = verdict.holderName;
        refused.holderIp = verdict.holderIp;
        refused.interfaceName = verdict.interfaceName;
        return refused;
    }
    note = verdict.note;
    return std::nullopt;
}

// Takes the request by value so that it can empty the credentials in it. Before the settings are
// sent, a stop yields Cancelled; afterwards it yields Interrupted, because the recorder may
// already have changed.
ChangeOutcome SettingsChange::Run(ChangeRequest request, const ChangeHooks& hooks) {
    const auto progress = [&](ChangePhase phase, int seconds) {
        if (hooks.progress) hooks.progress(phase, seconds);
    };
    const ChangeTarget& target = request.target;
    const DeviceRecord& record = target.record;
    const int version = record.protocolVersion;
    // The present address and hardware address, as the login names the recorder; the new address
    // enters only with the settings.
    const auto deviceIp = Field<4>(record, info::kIpAddress);
    const auto mac = Field<6>(record, info::kMacAddress);
    const std::string& charset = options_.client.charset;

    std::string note;
    if (options_.guard) {
        progress(ChangePhase::Checking, 0);
        // Returned before the journal record exists, so a change refused or cancelled here leaves
        // no entry.
        if (auto refused = Guard(request, note)) return std::move(*refused);
        // Said now: the user may still stop the change, and the wait for its outcome is long.
        if (!note.empty() && hooks.noted) hooks.noted(note);
    }
    const Record journal{options_.journal, options_.run.empty() ? NewRunId() : options_.run, request, charset};
    // What is not in the record is not sent.
    if (!journal.Write(JournalEvent::Planned)) {
        ChangeOutcome unrecorded =
            Outcome(ChangeResult::NotSent, "Nothing was sent: " + options_.journal->Error() + ".");
        unrecorded.unrecorded = true;
        return unrecorded;
    }
    // Both helpers attach the note from the check and write the closing journal entry, so each
    // path should go through one of them once.
    const auto end = [&](ChangeResult result, std::string message) {
        ChangeOutcome outcome = Outcome(result, std::move(message));
        outcome.note = note;
        return journal.End(std::move(outcome));
    };
    const auto notSent = [&](RequestError error) {
        ChangeOutcome outcome = Outcome(ChangeResult::NotSent, RequestErrorText(error));
        outcome.requestError = error;
        outcome.note = note;
        return journal.End(std::move(outcome));
    };

    ConfigClient client(options_.client);
    client.requestDestination = target.destination;
    // The move wipes the copy inside `request`, leaving this one to be wiped after the login.
    Credentials credentials = std::move(request.credentials);

    // One round per login attempt. `attempt` rises only when new credentials are asked for, so the
    // first question carries 1.
    for (int attempt = 0;;) {
        if (Stopped()) return end(ChangeResult::Cancelled, "Cancelled.");
        progress(ChangePhase::Login, 0);
        // Into the recorder's character set once; the login and the new settings send these bytes.
        const auto wire = WireCredentials::FromTyped(credentials.user, credentials.password, charset);
        if (!wire) return notSent(RequestError::NotConvertible);
        if (auto error = CheckCredentials(wire->User(), wire->Password(), version); error != RequestError::None) {
            return notSent(error);
        }
        const std::string local = target.localAddress.ToString();
        if (!client.Open(local)) {
            return end(ChangeResult::NotSent, "Check network Failed! The interface " + local + " could not be opened.");
        }
        // Reset before each request, so that a value from an earlier round cannot be taken for the
        // answer to this one.
        client.loginAccepted.store(0, std::memory_order_release);
        if (!client.RequestLogin(wire->Password(), deviceIp, mac, wire->User(), version, record.clockDelta)) {
            return notSent(client.lastError);
        }
        switch (WaitForAnswer(client, true)) {
            case Wait::Accepted:
                break;
            case Wait::Cancelled:
                return end(ChangeResult::Cancelled, "Cancelled.");
            case Wait::TimedOut:
                return end(ChangeResult::NotAnswered, "The recorder did not answer.");
            case Wait::Refused: {
                std::optional<Credentials> next;
                // The signal is tested before asking, to spare the user a pointless question, and
                // again afterwards, since the answer may have taken a while.
                if (hooks.askCredentials && !Stopped()) next = hooks.askCredentials(++attempt);
                if (Stopped()) return end(ChangeResult::Cancelled, "Cancelled.");
                if (!next) {
                    return end(ChangeResult::RefusedLogin, "The recorder refused the user name or password.");
                }
                // Move assignment wipes the refused credentials and the source before the next
                // round.
                credentials = std::move(*next);
                continue;
            }
        }
        // The break inside the switch leaves only the switch; this one ends the loop after an
        // accepted login.
        break;
    }
    credentials.Wipe();
    // The last point at which a stop leaves the recorder untouched. From here on each path calls
    // ForgetCredentials: on a stop, on a failed send and once the answer is in.
    if (Stopped()) {
        client.ForgetCredentials();
        return end(ChangeResult::Cancelled, "Cancelled.");
    }

    progress(ChangePhase::Settings, 0);
    // Everything the change does not touch goes back exactly as the recorder reported it.
    const auto& s = request.settings;
    NetworkSettings wanted = ReportedSettings(record.info);
    wanted.newIp = s.ip.Bytes();
    wanted.newNetmask = s.netmask.Bytes();
    wanted.gateway = s.gateway.Bytes();
    wanted.dhcp = static_cast<std::uint8_t>(s.dhcp ? 1 : 0);
    // Taken before sending, so the time spent waiting for the answer counts towards settling: with
    // a settle time of 30 s and an answer after 2 s, 28 s remain.
    const auto sent = std::chrono::steady_clock::now();
    if (!client.RequestSetNetwork(wanted, version, record.clockDelta)) {
        client.ForgetCredentials();
        return notSent(client.lastError);
    }
    journal.Write(JournalEvent::Sent);
    const Wait answer = WaitForAnswer(client, false);
    client.ForgetCredentials();
    switch (answer) {
        case Wait::Accepted:
            break;
        // Not reported as Cancelled: the settings are out, and whether the recorder took them is
        // unknown.
        case Wait::Cancelled:
            return end(ChangeResult::Interrupted,
                       "Interrupted after the new settings were sent, before the recorder answered.");
        case Wait::TimedOut:
            return end(ChangeResult::SettingsTimedOut, "Time out!");
        case Wait::Refused:
            return end(ChangeResult::SettingsRefused, "Network Settings Failed");
    }
    // Written before the long wait, so the journal shows the acceptance even if the program ends
    // during it.
    journal.Write(JournalEvent::Accepted);
    const std::string interrupted = "Interrupted: the recorder accepted the new settings, which were not verified.";
    // The recorder needs this long to take over its new settings before it answers a search.
    const auto settled = sent + options_.settle;
    const auto left = [&progress](int seconds) { progress(ChangePhase::Settling, seconds); };
    // Unlike the waits for an answer, this one ends at a stop as well as at a cancel.
    if (!CountDown(settled, left, [this](std::chrono::milliseconds step) { return Pause(step, true); })) {
        return end(ChangeResult::Interrupted, interrupted);
    }
    if (!options_.verify) {
        ChangeOutcome accepted = Outcome(ChangeResult::Accepted, "The recorder accepted the new settings.");
        accepted.note = note;
        return accepted;
    }
    ChangeOutcome outcome = Verify(request, hooks);
    // Verify reports a stop as Cancelled, which would suggest an unchanged recorder; by now it has
    // accepted the settings.
    if (outcome.result == ChangeResult::Cancelled) outcome = Outcome(ChangeResult::Interrupted, interrupted);
    outcome.note = note;
    return journal.End(std::move(outcome));
}

// Turns a one-change verification into an outcome. It writes nothing to the journal; Run adds the
// note and the closing entry. The recorder is looked up by hardware address, since its IP address
// may have just changed.
ChangeOutcome SettingsChange::Verify(const ChangeRequest& request, const ChangeHooks& hooks) {
    if (hooks.progress) hooks.progress(ChangePhase::Verifying, 0);
    const std::string macText = request.target.MacText();
    Verification verification =
        VerifyingSearch(options_.search, prober_, {{macText, request.settings, request.target.localAddress}},
                        [this] { return Stopped(); });
    switch (verification.end) {
        case SearchEnd::Done:
            break;
        case SearchEnd::NotStarted:
            return Outcome(ChangeResult::AcceptedNotSeen,
                           "The recorder accepted the new settings, but the search that should confirm them could not "
                           "run (Check network Failed!).");
        case SearchEnd::Stopped:
            return Outcome(ChangeResult::Cancelled, "Cancelled.");
        case SearchEnd::NotDone:
            return Outcome(ChangeResult::AcceptedNotSeen,
                           "The recorder accepted the new settings but did not answer the search after the wait.");
    }
    // A Done search gives one entry per change, so front() exists here.
    ChangeSeen& seen = verification.seen.front();
    ChangeOutcome outcome;
    // Kept whatever the verdict, so the caller can see what the recorder reported; it is empty if
    // the recorder was not seen.
    outcome.seen = seen.record;
    switch (seen.kind) {
        case ChangeSeen::NotSeen:
            outcome.result = ChangeResult::AcceptedNotSeen;
            outcome.message = "The recorder accepted the new settings but did not answer the search after the wait.";
            return outcome;
        case ChangeSeen::OtherSettings:
            outcome.result = ChangeResult::AcceptedNotSeen;
            outcome.message = "The recorder accepted the new settings but was not seen with them after the wait.";
            return outcome;
        case ChangeSeen::NotAlone:
            outcome.result = ChangeResult::Conflict;
            outcome.holders = std::move(seen.holders);
            outcome.message =
                ConflictText(Ipv4::FromBytes(seen.record->info.data() + info::kIpAddress).ToString(), outcome.holders);
            return outcome;
        case ChangeSeen::Alone:
            break;
    }
    outcome.result = ChangeResult::Verified;
    const DeviceInfo& info = seen.record->info;
    // A recorder without a printable name is called by its hardware address in the message.
    const std::string name = ControlFreeText(DeviceNameText(info, options_.search.charset));
    outcome.message = (name.empty() ? macText : name) + " now answers at " +
                      Ipv4::FromBytes(info.data() + info::kIpAddress).ToString();
    return outcome;
}

}  // namespace vexor
