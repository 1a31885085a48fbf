// The apply worker: one settings change on its own thread. It touches no widget; its outcome
// is handed over under the lock, and a queued call tells the window.

#include "window/main_window.h"

#include <chrono>

namespace vexor {

void MainWindow::ApplyWorker(ChangeRequest request) {
    ChangeHooks hooks;
    // The prompt runs on the UI thread; this thread waits for its answer but gives up as soon
    // as the change is cancelled, so a closing window never waits on a waiting worker.
    hooks.askCredentials = [this](int) -> std::optional<Credentials> {
        auto answer = std::make_shared<std::promise<std::optional<Credentials>>>();
        auto future = answer->get_future();
        {
            const std::lock_guard lock(m_handOverLock);
            m_loginAnswer = std::move(answer);
        }
        QMetaObject::invokeMethod(this, "OnLoginAsked", Qt::QueuedConnection);
        while (future.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
            if (m_change->Cancelled()) return std::nullopt;
        }
        return future.get();
    };
    // Only a new phase rings the window; the seconds of the settle time it counts itself.
    hooks.progress = [this](ChangePhase phase, int) {
        const int value = static_cast<int>(phase);
        if (m_applyPhase.exchange(value, std::memory_order_acq_rel) != value) {
            QMetaObject::invokeMethod(this, "OnApplyPhase", Qt::QueuedConnection);
        }
    };
    ChangeOutcome outcome = m_change->Run(std::move(request), hooks);
    {
        const std::lock_guard lock(m_handOverLock);
        m_outcome = std::move(outcome);
    }
    // Free before the window hears of it, so that the new search a success starts can run.
    m_applyThread.Release();
    m_running.store(0, std::memory_order_release);
    QMetaObject::invokeMethod(this, "OnApplyDone", Qt::QueuedConnection);
}

}  // namespace vexor
