/*
 * Lets a worker block on a question that the session's thread answers. Ask opens the question,
 * posts the signal and sleeps until Answer closes it or Cancel sets a flag that lasts until Reset;
 * m_lock guards that state.
 */
#include "session/prompt_bridge.h"

#include "session/session.h"

#include <utility>

namespace vexor {

PromptBridge::PromptBridge(Session& session) : QObject(&session), m_session(session) {}

std::optional<Credentials> PromptBridge::Ask(int attempt, std::size_t line) {
    std::unique_lock lock(m_lock);
    if (m_cancelled) {
        return std::nullopt;
    }
    m_open = true;
    m_answer.reset();
    lock.unlock();
    m_session.Post([this, attempt, line] { emit Asked(attempt, line); });
    lock.lock();
    // The condition is tested before sleeping, so an answer that arrived while the lock was
    // released is not lost. A cancel wins even over an answer already stored.
    m_answered.wait(lock, [this] { return !m_open || m_cancelled; });
    m_open = false;
    if (m_cancelled) {
        m_answer.reset();
        return std::nullopt;
    }
    return std::exchange(m_answer, std::nullopt);
}

void PromptBridge::Answer(std::optional<Credentials> answer) {
    {
        const std::lock_guard lock(m_lock);
        if (!m_open) {
            return;
        }
        m_answer = std::move(answer);
        m_open = false;
    }
    m_answered.notify_all();
}

void PromptBridge::Cancel() {
    {
        const std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_answered.notify_all();
}

void PromptBridge::Reset() {
    const std::lock_guard lock(m_lock);
    m_cancelled = false;
    m_open = false;
    m_answer.reset();
}

}  // namespace vexor
