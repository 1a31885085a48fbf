#pragma once

#include "workflow/address_prober.h"
#include "workflow/batch_check.h"
#include "workflow/batch_plan.h"
#include "workflow/change_journal.h"
#include "workflow/settings_change.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// How a line of a plan ended.
enum class LineResult {
    Verified,         // accepted, and the search after the settle time saw the new settings
    AcceptedNotSeen,  // accepted, but that search did not see them
    RefusedLogin,     // every credential given was refused, or none was given after a refusal
    NotAnswered,      // no answer to the login or to the new settings
    SettingsRefused,  // the recorder refused the new settings
    Skipped,          // the line has a problem and was not sent
    NotSent,          // a request could not be built or sent, or the run was cancelled first
    Conflict,         // seen with the new settings, but not alone at the address
    Interrupted,      // the run was stopped after the new settings were sent, before verification
};

const char* LineResultName(LineResult result);

struct LineOutcome {
    LineResult result = LineResult::NotSent;
    std::string reason;                // a sentence; empty for Verified; never holds credentials
    std::optional<DeviceRecord> seen;  // the recorder as the verifying search found it
    std::vector<std::string> holders;  // Conflict: the hardware addresses of the others at the address
};

enum class LineStage { Waiting, Login, Settings, Accepted, Finished };
enum class BatchPhase { Changing, Settling, Verifying };

struct BatchOptions {
    // The client and search options of every change and of the searches; `settle` is the one
    // wait for all recorders after the last of them accepted. `verify` is not used: the run
    // verifies every line with one search of its own.
    ChangeOptions change;
    // Changes in flight at once; each holds one socket.
    int inFlight = 32;
    ProbeOptions probe;
    // The plan may name any device of the search, not only listed recorders.
    bool all = false;
    // Every event of every line is appended here when set, under one run id.
    Journal* journal = nullptr;
};

// The plan checked before anything is sent.
struct PlanCheck {
    bool searched = false;  // false: the search could not run ("Check network Failed!")
    std::vector<CheckedLine> lines;
};

struct BatchHooks {
    // Asked after a recorder refused every credential given so far: the default first, then
    // every earlier answer. Never called twice at once; the runs that wait meanwhile try the
    // answer before asking again, so a refusal shared by many recorders costs one question.
    // `attempt` counts the questions (1 for the first); `index` is the refusing line's place
    // in the plan. Nothing: the user gave up, and every later refusal ends RefusedLogin.
    std::function<std::optional<Credentials>(int attempt, std::size_t index)> askCredentials;
    // A line moved on; `outcome` is set with Finished. Called from the workers and the thread
    // that runs Run, but never twice at once.
    std::function<void(std::size_t index, LineStage stage, const LineOutcome* outcome)> line;
    // Changing once; during Settling the whole seconds left; Verifying once.
    std::function<void(BatchPhase phase, int secondsLeft)> phase;
};

// Commissioning of many recorders with the one settings-change workflow: Check searches and
// probes the link at the same time and checks the plan; Run sends every line without a
// problem at once (at most inFlight changes in flight; a line that takes another line's
// address after that line was accepted), waits one settle time for all and verifies each
// recorder by its hardware address with one search. Both block; Cancel may be called from any
// thread and makes either return soon. Stop is the gentle form: nothing more is sent, answers
// in flight are waited for, and the lines sent but not verified end Interrupted. Lines run again alone (the failed
// ones, say) are best checked again as a plan of their own, since the addresses their
// recorders hold have changed.
class BatchRun {
public:
    explicit BatchRun(BatchOptions options);
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    PlanCheck Check(const std::vector<PlanLine>& plan);
    // One outcome per line, in the plan's order; lines with problems end Skipped.
    std::vector<LineOutcome> Run(const std::vector<CheckedLine>& plan, const Credentials& first,
                                 const BatchHooks& hooks);
    void Cancel();
    void Stop();
    bool Cancelled() const;
    bool Stopped() const;  // Stop or Cancel was called

    const std::string& RunId() const { return run_; }

private:
    struct Shared;
    std::optional<std::string> WaitForHolders(Shared& shared, std::size_t index);
    void Settled(Shared& shared, std::size_t index, bool accepted);
    void Work(Shared& shared);
    void Record(Shared& shared, std::size_t index, JournalEvent event, const LineOutcome& outcome);
    void Interrupt(Shared& shared);
    static std::vector<std::size_t> SendingOrder(const std::vector<CheckedLine>& plan);
    void Report(Shared& shared, std::size_t index, LineStage stage, const LineOutcome* outcome);
    // False when stopped first.
    bool Pause(std::chrono::milliseconds duration);
    void Settle(std::chrono::steady_clock::time_point until, const BatchHooks& hooks);
    void Verify(Shared& shared);

    BatchOptions options_;
    AddressProber prober_;
    StopSignal cancel_;  // Cancel: nothing more is waited for
    StopSignal stop_;    // Stop or Cancel: nothing more is sent
    std::mutex lock_;
    std::vector<SettingsChange*> running_;  // guarded by lock_
    std::string run_;
};

}  // namespace vexor
