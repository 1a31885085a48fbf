// The apply worker: one settings change on its own thread. It touches no widget; the outcome
// travels inside the event that ends the run.

#include "vexor_dlg.h"

#include "ipv4_field.h"

#include <QCoreApplication>

#include <chrono>
#include <utility>

namespace vexor {

namespace {

Ipv4Bytes Bytes(quint32 packed) {
    return {static_cast<std::uint8_t>(packed >> 24), static_cast<std::uint8_t>(packed >> 16),
            static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed)};
}

}  // namespace

void CVexorDlg::ApplyWorker(ChangeRequest request) {
    ChangeHooks hooks;
    // The prompt runs on the UI thread; this thread waits for its answer but gives up as soon
    // as the change is cancelled, so a closing window never waits on a waiting worker.
    hooks.askCredentials = [this](int) -> std::optional<Credentials> {
        auto answer = std::make_shared<std::promise<std::optional<Credentials>>>();
        auto future = answer->get_future();
        {
            const std::lock_guard lock(m_handOverLock);
            m_promptAnswer = answer;
        }
        QMetaObject::invokeMethod(this, "OnPromptRequested", Qt::QueuedConnection);
        while (future.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
            if (m_change->Cancelled()) return std::nullopt;
        }
        return future.get();
    };
    ChangeOutcome outcome = m_change->Run(std::move(request), hooks);

    {
        const std::lock_guard lock(m_handOverLock);
        m_outcome = std::move(outcome);
    }
    m_applyThread.Release();
    m_running.store(0, std::memory_order_release);
    QMetaObject::invokeMethod(this, "OnApplyFinished", Qt::QueuedConnection);
}

void CVexorDlg::OnPromptRequested() {
    std::shared_ptr<std::promise<std::optional<Credentials>>> answer;
    {
        const std::lock_guard lock(m_handOverLock);
        answer = std::exchange(m_promptAnswer, nullptr);
    }
    if (answer) PromptLogin(answer);
}

// The outcome reaches the window inside the event that ends the run.
void CVexorDlg::OnApplyFinished() {
    std::optional<ChangeOutcome> outcome;
    {
        const std::lock_guard lock(m_handOverLock);
        outcome = std::exchange(m_outcome, std::nullopt);
    }
    if (!outcome) return;
    ApplyDoneEvent done(std::move(*outcome));
    QCoreApplication::sendEvent(this, &done);
}

NewSettings CVexorDlg::ReadAddressFields() const {
    NewSettings settings;
    settings.dhcp = m_dhcp != 0;
    settings.ip = Bytes(m_ipAddress->GetAddress());
    settings.netmask = Bytes(m_netmask->GetAddress());
    settings.gateway = Bytes(m_gateway->GetAddress());
    return settings;
}

}  // namespace vexor
