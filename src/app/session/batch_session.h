#pragma once

#include "session/prompt_bridge.h"
#include "session/session.h"

#include "workflow/batch_run.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace vexor {

// The check of a plan and the run of a batch, one at a time, on the batch workflow: the check
// searches and looks at the link, the run sends, settles and verifies every line, with one
// question (Prompt()) for every recorder that refuses the login.
class BatchSession : public Session {
    Q_OBJECT

public:
    explicit BatchSession(BatchOptions options, QObject* parent = nullptr);
    ~BatchSession() override;

    // False while a check or a run goes on. `version` comes back with the check.
    bool StartCheck(std::vector<PlanLine> plan, int version);
    bool StartRun(std::vector<CheckedLine> lines, Credentials first);
    // The work ends soon, nothing more is sent, an open question gets no answer.
    void Cancel();
    // Gently: nothing more is sent; answers on their way are waited for.
    void Stop();
    // The check or run that ran last was cancelled.
    bool Cancelled() const;

    PromptBridge& Prompt() { return m_prompt; }

signals:
    void CheckFinished(int version, const vexor::PlanCheck& check);
    // A line of the run moved on; `outcome` is set with Finished.
    void LineMoved(std::size_t index, vexor::LineStage stage, const std::optional<vexor::LineOutcome>& outcome);
    void PhaseChanged(vexor::BatchPhase phase, int secondsLeft);
    // Once per run, also one cancelled: one outcome per line.
    void RunFinished(const std::vector<vexor::LineOutcome>& outcomes);

private:
    bool Begin();

    const BatchOptions m_options;
    PromptBridge m_prompt;
    std::shared_ptr<BatchRun> m_batch;
};

}  // namespace vexor
