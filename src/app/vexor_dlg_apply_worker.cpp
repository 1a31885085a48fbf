// The apply worker: one settings change on its own thread. It touches no widget; the outcome
// travels inside the event that ends the run.

#include "vexor_dlg.h"

#include "ipv4_field.h"

#include <QCoreApplication>

#include <chrono>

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
        QMetaObject::invokeMethod(this, [this, answer] { PromptLogin(answer); }, Qt::QueuedConnection);
        while (future.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
            if (m_change->Cancelled()) return std::nullopt;
        }
        return future.get();
    };
    ChangeOutcome outcome = m_change->Run(std::move(request), hooks);

    m_applyThread.Release();
    m_running.store(0, std::memory_order_release);
    QCoreApplication::postEvent(this, new ApplyDoneEvent(std::move(outcome)));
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
