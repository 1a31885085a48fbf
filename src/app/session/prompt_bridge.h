#pragma once

#include "workflow/settings_change.h"

#include <QObject>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace vexor {

class Session;

// One credentials question at a time, asked by a worker that waits for the answer, and answered
// on the session's thread by whoever shows the prompt. Cancel ends the wait at once with no
// answer, so that a closing window never waits on a waiting worker.
class PromptBridge : public QObject {
    Q_OBJECT

public:
    explicit PromptBridge(Session& session);

    // The worker's thread: asks (Asked, on the session's thread) and waits for the answer.
    // Nothing when the user gave up or the bridge is cancelled.
    std::optional<Credentials> Ask(int attempt, std::size_t line);
    // The session's thread: the answer to the open question; nothing means the user gave up.
    // Without an open question it is dropped.
    void Answer(std::optional<Credentials> answer);
    // Any thread: the open question and every later one get no answer, until Reset.
    void Cancel();
    // Before a new run: questions are asked again.
    void Reset();

signals:
    // `attempt` is 1 for the first prompt of a run; `line` is the plan line of a batch (0 for a
    // single change).
    void Asked(int attempt, std::size_t line);

private:
    Session& m_session;
    std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_cancelled = false;
    bool m_open = false;
    std::optional<Credentials> m_answer;
};

}  // namespace vexor
