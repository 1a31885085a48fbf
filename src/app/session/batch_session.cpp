/*
 * Does a batch's check or run on the session's worker and turns what the worker reports into
 * signals on the session's thread. Each start makes a fresh BatchRun, reopens the prompt and moves
 * its input into a block shared with the worker. During a run the hooks post lines and phases as
 * they come; PostLast delivers the result after the worker is joined.
 */
#include "session/batch_session.h"

#include <utility>

namespace vexor {

BatchSession::BatchSession(BatchOptions options, QObject* parent)
    : Session(parent), m_options(std::move(options)), m_prompt(*this) {}

BatchSession::~BatchSession() {
    // Cancel has to come before Join: a worker waiting in m_prompt.Ask would otherwise keep Join
    // waiting. The base destructor's Join would be too late, since m_prompt is destroyed by then.
    Cancel();
    Join();
}

// A batch of its own for each check and run, so that a cancel of one never reaches the next.
bool BatchSession::Begin() {
    if (Busy()) {
        return false;
    }
    m_batch = std::make_shared<BatchRun>(m_options);
    m_prompt.Reset();
    return true;
}

bool BatchSession::StartCheck(std::vector<PlanLine> plan, int version) {
    if (!Begin()) {
        return false;
    }
    auto shared = std::make_shared<std::vector<PlanLine>>(std::move(plan));
    return StartWorker([this, batch = m_batch, shared, version] {
        PlanCheck check = batch->Check(*shared);
        PostLast([this, version, check = std::move(check)] { emit CheckFinished(version, check); });
    });
}

bool BatchSession::StartRun(std::vector<CheckedLine> lines, Credentials first) {
    if (!Begin()) {
        return false;
    }
    using RunInput = std::pair<std::vector<CheckedLine>, Credentials>;
    auto shared = std::make_shared<RunInput>(std::move(lines), std::move(first));
    return StartWorker([this, batch = m_batch, shared] {
        BatchHooks hooks;
        hooks.askCredentials = [this](int attempt, std::size_t index) { return m_prompt.Ask(attempt, index); };
        hooks.line = [this](std::size_t index, LineStage stage, const LineOutcome* outcome) {
            // The posted job runs later on the session's thread, when the pointer may no longer be
            // good, so it carries a copy; null becomes nullopt.
            std::optional<LineOutcome> copy = outcome != nullptr ? std::optional<LineOutcome>(*outcome) : std::nullopt;
            Post([this, index, stage, copy = std::move(copy)] { emit LineMoved(index, stage, copy); });
        };
        hooks.phase = [this](BatchPhase phase, int secondsLeft) {
            Post([this, phase, secondsLeft] { emit PhaseChanged(phase, secondsLeft); });
        };
        std::vector<LineOutcome> outcomes = batch->Run(shared->first, shared->second, hooks);
        PostLast([this, outcomes = std::move(outcomes)] { emit RunFinished(outcomes); });
    });
}

void BatchSession::Cancel() {
    if (m_batch) {
        m_batch->Cancel();
    }
    m_prompt.Cancel();
}

// Unlike Cancel, this leaves the prompt alone, so an open question still waits for its answer.
void BatchSession::Stop() {
    if (m_batch) {
        m_batch->Stop();
    }
}

bool BatchSession::Cancelled() const {
    return m_batch && m_batch->Cancelled();
}

}  // namespace vexor
