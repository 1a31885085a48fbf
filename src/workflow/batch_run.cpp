/*
 * Sends a checked plan of settings changes and reports how each line ended. Check searches the
 * network and probes the plan's addresses at once, then judges the lines; Run takes those lines,
 * puts holders of wanted addresses first and lets a few workers send them from one queue. A worker
 * leaves an accepted line open, and after one common settle wait a single search verifies these
 * lines together. Shared carries the state of one Run between the workers and the later steps.
 * Cancel and Stop reach changes under way through running_, guarded by lock_.
 */
#include "workflow/batch_run.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "platform/net_interfaces.h"
#include "workflow/address_guard.h"
#include "workflow/change_journal.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The credentials every run of a batch shares: the first login's, then each answer the user
// gave, in that order. The lock is held while the user is asked, since every run that waits
// for it needs that answer.
class SharedCredentials {
public:
    using Ask = std::function<std::optional<Credentials>(int attempt, std::size_t index)>;
    explicit SharedCredentials(const Ask& ask) : ask_(ask) {}

    // For a run that has tried the first credentials and `tried` answers, all refused.
    std::optional<Credentials> Next(std::size_t& tried, std::size_t index, const std::function<bool()>& cancelled) {
        std::lock_guard guard(lock_);
        // An answer given for another line is tried before the user is asked again. If two runs
        // are refused the first login, one asks while the other waits on the lock; the second then
        // finds tried 0 below size 1 and takes that answer.
        if (tried < answers_.size()) return answers_[tried++];
        // Looked at after the lock is held, since the user may have declined, or the batch been
        // stopped, while this run waited. One refusal to answer holds for the whole batch.
        if (gaveUp_ || !ask_ || cancelled()) return std::nullopt;
        // The attempt counts answers across the batch, not per line: with two answers stored, the
        // next question is attempt 3.
        auto answer = ask_(static_cast<int>(answers_.size()) + 1, index);
        if (!answer) {
            gaveUp_ = true;
            return std::nullopt;
        }
        answers_.push_back(std::move(*answer));
        // Marks the new answer as used by this run, so that another refusal moves on to the next
        // one instead of repeating it.
        tried = answers_.size();
        return answers_.back();
    }

private:
    // A reference: the function passed in must outlive this object.
    const Ask& ask_;
    std::mutex lock_;
    std::vector<Credentials> answers_;
    bool gaveUp_ = false;
};

LineOutcome Ended(LineResult result, std::string reason) {
    LineOutcome outcome;
    outcome.result = result;
    outcome.reason = std::move(reason);
    return outcome;
}

// Turns a change that did not end as Accepted into the line's final outcome; Work handles Accepted
// itself, because such a line is still to be verified.
LineOutcome OutcomeOfChange(const ChangeOutcome& change) {
    switch (change.result) {
        case ChangeResult::RefusedLogin:
            return Ended(LineResult::RefusedLogin, change.message);
        case ChangeResult::NotAnswered:
            return Ended(LineResult::NotAnswered, change.message);
        case ChangeResult::SettingsTimedOut:
            return Ended(LineResult::NotAnswered, change.message + " The recorder did not answer the new settings.");
        case ChangeResult::SettingsRefused:
            return Ended(LineResult::SettingsRefused, change.message);
        case ChangeResult::Cancelled:
            return Ended(LineResult::NotSent, "Stopped before the recorder accepted the new settings.");
        case ChangeResult::Interrupted:
            return Ended(LineResult::Interrupted, change.message);
        case ChangeResult::Conflict:
            return Ended(LineResult::Conflict, change.message);
        case ChangeResult::NotSent:
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
        case ChangeResult::AcceptedNotSeen:
        case ChangeResult::AddressHeld:
            break;
    }
    return Ended(LineResult::NotSent, change.message);
}

// Puts "; " between the parts only: "a" and "b" give "a; b", and an empty list gives an empty
// text.
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += "; ";
        text += part;
    }
    return text;
}

// Reads the addresses from the record's raw bytes at fixed offsets. Only the value 1 in the DHCP
// byte counts as DHCP.
std::string SettingsText(const DeviceRecord& record) {
    const auto text = [&](std::size_t offset) { return Ipv4::FromBytes(record.info.data() + offset).ToString(); };
    if (record.info[info::kDhcpEnabled] == 1) return "on DHCP at " + text(info::kIpAddress);
    return text(info::kIpAddress) + " netmask " + text(info::kNetmask) + " gateway " + text(info::kGateway);
}

}  // namespace

// Record writes these names into the journal, so renaming one changes what journal entries say.
const char* LineResultName(LineResult result) {
    switch (result) {
        case LineResult::Verified:
            return "verified";
        case LineResult::AcceptedNotSeen:
            return "accepted-not-seen";
        case LineResult::RefusedLogin:
            return "refused-login";
        case LineResult::NotAnswered:
            return "not-answered";
        case LineResult::SettingsRefused:
            return "settings-refused";
        case LineResult::Skipped:
            return "skipped";
        case LineResult::NotSent:
            return "not-sent";
        case LineResult::Conflict:
            return "conflict";
        case LineResult::Interrupted:
            return "interrupted";
    }
    return "unknown";
}

// Lives on the stack of one Run, which joins the workers before it returns; that is what keeps
// their reference to it valid.
struct BatchRun::Shared {
    Shared(const std::vector<CheckedLine>& lines, const Credentials& firstLogin, const BatchHooks& batchHooks)
        : plan(lines),
          first(firstLogin),
          hooks(batchHooks),
          credentials(batchHooks.askCredentials),
          outcomes(lines.size()),
          acceptedAt(lines.size()),
          sentSettings(lines.size()),
          state(lines.size(), State::Pending) {}

    // The plan, first login and hooks are references to Run's arguments and are not copied.
    const std::vector<CheckedLine>& plan;
    const Credentials& first;
    const BatchHooks& hooks;
    SharedCredentials credentials;
    // Filled before the workers start and only read by them, so it needs no lock.
    std::vector<std::size_t> queue;  // the lines to send, in the plan's order
    std::atomic<std::size_t> next{0};
    // Element k is written by the one worker that took line k, and read after the join.
    std::vector<LineOutcome> outcomes;
    // Empty for a line that was not accepted. Interrupt and Verify pick their lines by it, and the
    // latest time starts the settle wait.
    std::vector<std::optional<SteadyClock::time_point>> acceptedAt;
    // Kept for the journal, because with DHCP the request differs from the plan: it carries the
    // recorder's current addresses.
    std::vector<NewSettings> sentSettings;  // what line k's request carried
    std::mutex reportLock;
    // Where each line stands, for the lines that wait for another line's address.
    enum class State { Pending, Accepted, Failed };
    // Guards `state` while workers run; lock_ is a separate lock, for running_ and the signals.
    std::mutex stateLock;
    std::condition_variable stateChanged;
    std::vector<State> state;
};

// prober_ reads options_, not the parameter that was moved from, so options_ has to be declared
// before prober_. The one run id marks the journal entries of the whole batch.
BatchRun::BatchRun(BatchOptions options)
    : options_(std::move(options)), prober_(options_.probe), run_(NewRunId()) {}

// Under lock_, so that a change that starts now either is in running_ or sees the signals set.
void BatchRun::Cancel() {
    {
        std::lock_guard guard(lock_);
        cancel_.Set();
        // Set as well because Stopped and Pause look at stop_ alone; a cancel has to end the same
        // waits as a stop.
        stop_.Set();
        for (SettingsChange* change : running_) change->Cancel();
    }
    prober_.Cancel();
}

// Unlike Cancel, leaves cancel_ unset and passes Stop to the running changes. Lines no worker has
// started on end as NotSent either way.
void BatchRun::Stop() {
    {
        std::lock_guard guard(lock_);
        stop_.Set();
        for (SettingsChange* change : running_) change->Stop();
    }
    prober_.Cancel();
}

bool BatchRun::Cancelled() const {
    return cancel_.IsSet();
}

bool BatchRun::Stopped() const {
    return stop_.IsSet();
}

// Waits on the stop signal instead of sleeping, so that a stop can end the settle wait early.
bool BatchRun::Pause(std::chrono::milliseconds duration) {
    return !stop_.WaitFor(duration);
}

PlanCheck BatchRun::Check(const std::vector<PlanLine>& plan) {
    PlanCheck check;
    DeviceSearcher searcher(options_.change.search);
    const auto probes = ProbesForPlan(plan, SearchedInterfaces(options_.change.search));
    std::vector<LinkLook> looks;
    const SearchEnd end =
        SearchWhileProbing(searcher, prober_, std::vector<std::optional<LinkProbe>>(probes.begin(), probes.end()),
                           looks, [this] { return Stopped(); });
    // A search that did not finish gives no lines and leaves `searched` unset: the plan cannot be
    // judged against a partial table.
    if (end != SearchEnd::Done) return check;
    check.searched = true;
    std::vector<ProbedAddress> probed;
    // Pairs by index: looks[k] is what the link said to probes[k].
    for (std::size_t k = 0; k < probes.size(); ++k) {
        probed.push_back({probes[k], looks[k].answer, looks[k].neighbourMac, looks[k].rememberedMac});
    }
    check.lines = CheckPlan(plan, searcher, probed,
                            PlanContext{options_.change.client.target, options_.all, ListAllIpv4Interfaces()});
    return check;
}

// The hook runs under reportLock, so workers never call it at the same time, but a slow hook holds
// up the others' reports. `outcome` is null for every stage but Finished.
void BatchRun::Report(Shared& shared, std::size_t index, LineStage stage, const LineOutcome* outcome) {
    if (!shared.hooks.line) return;
    std::lock_guard guard(shared.reportLock);
    shared.hooks.line(index, stage, outcome);
}

// Nothing: every line that holds its new address now was accepted. Otherwise why it is not sent.
std::optional<std::string> BatchRun::WaitForHolders(Shared& shared, std::size_t k) {
    const CheckedLine& line = shared.plan[k];
    std::unique_lock guard(shared.stateLock);
    for (const std::size_t j : line.after) {
        // Stop and Cancel do not notify stateChanged. The wait relies on the worker that took line
        // j calling Settled however its change ends, which wakes this one to look again.
        shared.stateChanged.wait(guard, [&] { return shared.state[j] != Shared::State::Pending || Stopped(); });
        // Tested before the stop, so an accepted holder is not reported as the reason for holding
        // this line back.
        if (shared.state[j] == Shared::State::Accepted) continue;
        if (Stopped()) return "Stopped before this line was sent.";
        return line.plan.ip + " is still held by " + shared.plan[j].plan.mac + ", whose change failed";
    }
    return std::nullopt;
}

// Has to be called on every path of Work that ends a line, or lines waiting for it would never
// wake. All waiters are notified, since several may wait on different lines and each checks its
// own.
void BatchRun::Settled(Shared& shared, std::size_t k, bool accepted) {
    {
        std::lock_guard guard(shared.stateLock);
        shared.state[k] = accepted ? Shared::State::Accepted : Shared::State::Failed;
    }
    shared.stateChanged.notify_all();
}

void BatchRun::Work(Shared& shared) {
    ChangeOptions each = options_.change;
    // With these off, a change ends at Accepted; Run then settles and verifies once for all lines
    // instead of once per line.
    each.verify = false;
    each.settle = 0ms;
    each.guard = false;  // the plan was checked as a whole
    each.journal = options_.journal;
    each.run = run_;
    for (;;) {
        // Hands each queue position to one worker. With 3 lines and 2 workers, positions 0 to 2
        // are sent, and the calls that get 3 and 4 end their workers.
        const std::size_t q = shared.next.fetch_add(1);
        if (q >= shared.queue.size()) return;
        const std::size_t k = shared.queue[q];
        const CheckedLine& line = shared.plan[k];
        std::optional<std::string> held = Stopped() ? std::optional<std::string>("Stopped before this line was sent.")
                                                    : WaitForHolders(shared, k);
        if (held) {
            shared.outcomes[k] = Ended(LineResult::NotSent, *held);
            // A line that is not sent keeps its old address, so the failure passes down the chain:
            // if C fails, B waiting for C is not sent, and neither is A waiting for B.
            Settled(shared, k, false);
            Report(shared, k, LineStage::Finished, &shared.outcomes[k]);
            continue;
        }

        SettingsChange change(each);
        {
            std::lock_guard guard(lock_);
            if (cancel_.IsSet()) change.Cancel();
            if (stop_.IsSet()) change.Stop();
            running_.push_back(&change);
        }
        ChangeRequest request;
        // Present, because SendingOrder queues only Runnable lines.
        request.target = *line.target;
        request.settings = line.plan.settings;
        if (request.settings.dhcp) {
            // The recorder takes its address from DHCP; the request carries what it has now.
            const NewSettings current = NewSettings::Of(line.target->record.info);
            request.settings.ip = current.ip;
            request.settings.netmask = current.netmask;
            request.settings.gateway = current.gateway;
        }
        shared.sentSettings[k] = request.settings;
        request.credentials = shared.first;
        // How many of the shared answers this line has used up; each line starts again from the
        // first.
        std::size_t tried = 0;
        ChangeHooks hooks;
        // The change's own attempt number is ignored, as SharedCredentials counts for the whole
        // batch.
        hooks.askCredentials = [&](int) { return shared.credentials.Next(tried, k, [this] { return Stopped(); }); };
        hooks.progress = [&](ChangePhase phase, int) {
            if (phase == ChangePhase::Login || phase == ChangePhase::Settings) {
                Report(shared, k, phase == ChangePhase::Login ? LineStage::Login : LineStage::Settings, nullptr);
            }
        };
        const ChangeOutcome outcome = change.Run(std::move(request), hooks);
        {
            std::lock_guard guard(lock_);
            // Removed under lock_ before `change` is destroyed; otherwise Cancel or Stop could
            // call through a dangling pointer.
            running_.erase(std::find(running_.begin(), running_.end(), &change));
        }
        // No outcome is stored yet: Verify or Interrupt gives an accepted line its final one.
        if (outcome.result == ChangeResult::Accepted) {
            shared.acceptedAt[k] = SteadyClock::now();
            // Before the report, so that lines waiting for this address need not wait for the hook
            // too.
            Settled(shared, k, true);
            Report(shared, k, LineStage::Accepted, nullptr);
        } else {
            shared.outcomes[k] = OutcomeOfChange(outcome);
            Settled(shared, k, false);
            Report(shared, k, LineStage::Finished, &shared.outcomes[k]);
        }
    }
}

void BatchRun::Settle(SteadyClock::time_point until, const BatchHooks& hooks) {
    const auto left = [&hooks](int seconds) {
        if (hooks.phase) hooks.phase(BatchPhase::Settling, seconds);
    };
    // A stop during the countdown is not passed back; the verifying search that follows checks
    // Stopped for itself.
    CountDown(until, left, [this](std::chrono::milliseconds step) { return Pause(step); });
}

void BatchRun::Record(Shared& shared, std::size_t k, JournalEvent event, const LineOutcome& outcome) {
    if (options_.journal == nullptr || !shared.plan[k].target) return;
    JournalEntry entry = JournalEntryFor(event, run_, *shared.plan[k].target, shared.sentSettings[k],
                                         options_.change.client.charset);
    entry.result = LineResultName(outcome.result);
    entry.reason = outcome.reason;
    options_.journal->Append(std::move(entry));
}

// Closes the accepted lines after a stop. The other lines have had their Finished report from Run
// or Work, so they are left alone.
void BatchRun::Interrupt(Shared& shared) {
    for (std::size_t k = 0; k < shared.plan.size(); ++k) {
        if (!shared.acceptedAt[k]) continue;
        LineOutcome& outcome = shared.outcomes[k];
        outcome = Ended(LineResult::Interrupted,
                        "Interrupted: the recorder accepted the new settings, which were not verified.");
        Record(shared, k, JournalEvent::Interrupted, outcome);
        Report(shared, k, LineStage::Finished, &outcome);
    }
}

void BatchRun::Verify(Shared& shared) {
    if (shared.hooks.phase) shared.hooks.phase(BatchPhase::Verifying, 0);
    std::vector<std::size_t> accepted;
    std::vector<ChangeToVerify> changes;
    for (std::size_t k = 0; k < shared.plan.size(); ++k) {
        if (!shared.acceptedAt[k]) continue;
        const CheckedLine& line = shared.plan[k];
        // `accepted` and `changes` grow together, so verification.seen[v] later belongs to plan
        // line accepted[v].
        accepted.push_back(k);
        // The plan's settings, not sentSettings: for DHCP the latter hold the address from before
        // the change.
        changes.push_back({line.plan.mac, line.plan.settings, line.target->localAddress});
    }
    const Verification verification =
        VerifyingSearch(options_.change.search, prober_, changes, [this] { return Stopped(); });
    if (verification.end == SearchEnd::Stopped) {
        Interrupt(shared);
        return;
    }
    for (std::size_t v = 0; v < accepted.size(); ++v) {
        const std::size_t k = accepted[v];
        LineOutcome& outcome = shared.outcomes[k];
        // The result unless the search shows more; only NotAlone and Alone below replace it.
        outcome.result = LineResult::AcceptedNotSeen;
        if (verification.end != SearchEnd::Done) {
            outcome.reason = "The search that verifies the new settings could not run (Check network Failed!).";
        } else {
            // A copy, because `verification` is const and the holders are moved out below.
            ChangeSeen seen = verification.seen[v];
            // Set before the switch, whose OtherSettings and NotAlone cases read the record
            // through outcome.seen and so need one to be there.
            outcome.seen = seen.record;
            switch (seen.kind) {
                case ChangeSeen::NotSeen:
                    outcome.reason = "Not seen by the search after the wait.";
                    break;
                case ChangeSeen::OtherSettings:
                    outcome.reason =
                        "Seen " + SettingsText(*outcome.seen) + " after the wait, not with the new settings.";
                    break;
                case ChangeSeen::NotAlone:
                    outcome.result = LineResult::Conflict;
                    outcome.holders = std::move(seen.holders);
                    outcome.reason = ConflictText(
                        Ipv4::FromBytes(outcome.seen->info.data() + info::kIpAddress).ToString(), outcome.holders);
                    break;
                case ChangeSeen::Alone:
                    outcome.result = LineResult::Verified;
                    break;
            }
        }
        const JournalEvent event = outcome.result == LineResult::Verified   ? JournalEvent::Verified
                                   : outcome.result == LineResult::Conflict ? JournalEvent::Conflict
                                                                            : JournalEvent::AcceptedNotSeen;
        Record(shared, k, event, outcome);
        Report(shared, k, LineStage::Finished, &outcome);
    }
}

// The lines to send, each after the lines it waits for; the plan's order otherwise. A worker that
// waits for a line then waits for one that another worker took already, so the run always moves.
std::vector<std::size_t> BatchRun::SendingOrder(const std::vector<CheckedLine>& plan) {
    std::vector<std::size_t> order;
    std::vector<bool> placed(plan.size(), false);
    const auto place = [&](auto& self, std::size_t k, std::size_t depth) -> void {
        // A line is marked placed only after its holders, so the depth limit is what ends the
        // recursion if lines wait in a circle. Without a circle, n lines reach depth n - 1 at
        // most.
        if (placed[k] || depth > plan.size()) return;
        for (const std::size_t j : plan[k].after) self(self, j, depth + 1);
        placed[k] = true;
        if (plan[k].Runnable()) order.push_back(k);
    };
    for (std::size_t k = 0; k < plan.size(); ++k) place(place, k, 0);
    return order;
}

std::vector<LineOutcome> BatchRun::Run(const std::vector<CheckedLine>& plan, const Credentials& first,
                                       const BatchHooks& hooks) {
    Shared shared(plan, first, hooks);
    shared.queue = SendingOrder(plan);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        if (plan[k].Runnable()) {
            Report(shared, k, LineStage::Waiting, nullptr);
        } else {
            shared.outcomes[k] = Ended(LineResult::Skipped, Joined(plan[k].problems));
            // Set before any worker starts, so without the lock. Left Pending, a skipped holder
            // would keep the lines after it waiting, as no worker ever settles it.
            shared.state[k] = Shared::State::Failed;
            Report(shared, k, LineStage::Finished, &shared.outcomes[k]);
        }
    }
    if (hooks.phase) hooks.phase(BatchPhase::Changing, 0);
    {
        // At least one worker is allowed and no more than there are lines: inFlight 0 counts as 1,
        // and 8 with 3 queued lines starts 3. An empty queue starts none.
        const auto count = std::min(shared.queue.size(), static_cast<std::size_t>(std::max(1, options_.inFlight)));
        std::vector<std::thread> workers;
        for (std::size_t w = 0; w < count; ++w) workers.emplace_back([this, &shared] { Work(shared); });
        for (auto& worker : workers) worker.join();
    }

    // The latest acceptance: with lines accepted at 10 s and 25 s and a settle time of 30 s, the
    // wait ends at 55 s.
    std::optional<SteadyClock::time_point> last;
    for (const auto& at : shared.acceptedAt) {
        if (at && (!last || *at > *last)) last = at;
    }
    // Nothing was accepted, so every outcome is final and there is nothing to verify. The move is
    // written out because returning a member of a local object would copy it.
    if (!last) return std::move(shared.outcomes);
    if (Stopped()) {
        Interrupt(shared);
        return std::move(shared.outcomes);
    }
    // The last recorder to accept needs the settle time from then; the others had it already.
    Settle(*last + options_.change.settle, hooks);
    Verify(shared);
    return std::move(shared.outcomes);
}

}  // namespace vexor
