#pragma once

#include "session/prompt_bridge.h"
#include "session/session.h"

#include "workflow/settings_change.h"

#include <memory>

namespace vexor {

// One settings change at a time, run by the workflow on the session's worker: the address
// check, the login with a question after each refusal (Prompt()), the new settings, the settle
// time and the verification.
class ChangeSession : public Session {
    Q_OBJECT

public:
    explicit ChangeSession(QObject* parent = nullptr);
    ~ChangeSession() override;

    // False while a change runs or when none could be started.
    bool Start(ChangeOptions options, ChangeRequest request);
    // The change ends soon, and an open question gets no answer.
    void Cancel();

    // Asked for credentials after a refused login; answered by whoever shows the prompt.
    PromptBridge& Prompt() { return m_prompt; }

signals:
    // Only a new phase is announced; the seconds of the settle time the window counts itself.
    void PhaseChanged(vexor::ChangePhase phase);
    // Once per change, also one cancelled.
    void Finished(const vexor::ChangeOutcome& outcome);

private:
    void Work(ChangeRequest request);

    PromptBridge m_prompt;
    std::unique_ptr<SettingsChange> m_change;
};

}  // namespace vexor
