/*
 * Runs one SettingsChange on the session's worker and passes its phases and outcome to the
 * session's thread as signals. Start replaces the previous change and reopens the prompt before
 * the worker begins. Work then stays inside Run, whose credentials hook blocks on the prompt,
 * until the outcome is posted as the last word.
 */
#include "session/change_session.h"

#include <utility>

namespace vexor {

ChangeSession::ChangeSession(QObject* parent) : Session(parent), m_prompt(*this) {}

ChangeSession::~ChangeSession() {
    Cancel();
    Join();
}

bool ChangeSession::Start(ChangeOptions options, ChangeRequest request) {
    if (Busy()) {
        return false;
    }
    // No worker runs, so the change of the last run can go.
    m_change = std::make_unique<SettingsChange>(std::move(options));
    m_prompt.Reset();
    auto shared = std::make_shared<ChangeRequest>(std::move(request));
    return StartWorker([this, shared] { Work(std::move(*shared)); });
}

void ChangeSession::Cancel() {
    if (m_change) {
        m_change->Cancel();
    }
    m_prompt.Cancel();
}

void ChangeSession::Work(ChangeRequest request) {
    ChangeHooks hooks;
    hooks.askCredentials = [this](int attempt) { return m_prompt.Ask(attempt, 0); };
    bool first = true;
    ChangePhase last = ChangePhase::Checking;
    hooks.progress = [this, &first, &last](ChangePhase phase, int) {
        // Calls that repeat a phase post nothing. `first` lets an opening Checking through,
        // although `last` already starts with that value.
        if (first || phase != last) {
            first = false;
            last = phase;
            Post([this, phase] { emit PhaseChanged(phase); });
        }
    };
    ChangeOutcome outcome = m_change->Run(std::move(request), hooks);
    PostLast([this, outcome = std::move(outcome)] { emit Finished(outcome); });
}

}  // namespace vexor
