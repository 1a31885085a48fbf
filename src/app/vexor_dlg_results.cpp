// What the workers' last words turn into on the UI thread: the outcome of a settings change
// and its report after the search that follows, and the countdown line.

#include "vexor_dlg.h"

#include "device_table_model.h"
#include "message_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <utility>

namespace vexor {

void CVexorDlg::OnApplyDone() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::optional<ChangeOutcome> outcome;
    {
        const std::lock_guard lock(m_handOverLock);
        outcome = std::exchange(m_outcome, std::nullopt);
    }
    m_countdownTimer->stop();
    m_countdownText->clear();
    // The password is not kept past the change it was typed for.
    m_password.fill(QChar(u'\0'));
    m_password.clear();
    if (!outcome || m_closing.load(std::memory_order_acquire) != 0) {
        emit ChangeFinished();
        return;
    }
    switch (outcome->result) {
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
        case ChangeResult::AcceptedNotSeen:
            m_changedMac = m_applyMac;
            Refresh();
            break;
        case ChangeResult::RefusedLogin:
            // The user gave up at the prompt: nothing more to say.
            break;
        case ChangeResult::NotAnswered:
            ShowMessage(tr("The recorder did not answer."));
            break;
        case ChangeResult::SettingsRefused:
            ShowMessage(tr("Network Settings Failed"));
            break;
        case ChangeResult::SettingsTimedOut:
            ShowMessage(tr("Time out!"));
            break;
        case ChangeResult::NotSent:
            // The workflow's own sentence, which names what could not be sent.
            ShowMessage(QCoreApplication::translate("vexor::SettingsChange", outcome->message.c_str()));
            break;
        case ChangeResult::Cancelled:
            break;
    }
    emit ChangeFinished();
}

// After the search that follows a change: the success line names the recorder, wherever the
// search lists it and whatever it is called now.
void CVexorDlg::ReportChange(const QString& mac) {
    const int row = m_devices->RowOfMac(mac);
    const int i = m_searcher.State() == Done ? m_searcher.FindIndexByMac(mac.toStdString()) : -1;
    if (row >= 0 && i >= 0 && SeenWithNewSettings(m_searcher.records[static_cast<std::size_t>(i)], m_changedSettings)) {
        const DeviceRow& device = m_devices->Row(row);
        m_panelMac = mac;
        m_messageText->setText(tr("%1 now answers at %2").arg(device.name.isEmpty() ? mac : device.name, device.ip));
        return;
    }
    ShowMessage(tr("The recorder accepted the new settings but was not seen with them after the wait."));
}

void CVexorDlg::OnTimer() {
    Q_ASSERT(QThread::currentThread() == thread());
    const int seconds = m_countdown.load(std::memory_order_acquire);
    m_countdownText->setText(tr("Please wait while setting. remain %1 seconds").arg(seconds));
    // A new run may have set the start value meanwhile; only a value that is still the one
    // shown counts down.
    int expected = seconds;
    if (expected > 0) {
        m_countdown.compare_exchange_strong(expected, expected - 1, std::memory_order_acq_rel);
    }
}

int CVexorDlg::ShowMessage(const QString& text) {
    Q_ASSERT(QThread::currentThread() == thread());
    MessageDialog box(text, this);
    return RunModal(box);
}

// Runs a secondary dialog modally and remembers it, so that a close of the main window can end
// it first; the caller then finds m_closing set and does nothing more.
int CVexorDlg::RunModal(QDialog& dialog) {
    m_openModal = &dialog;
    const int result = dialog.exec();
    m_openModal = nullptr;
    return result;
}

}  // namespace vexor
