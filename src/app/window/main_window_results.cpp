// What the workers' last words turn into on the UI thread: the outcome of a settings change
// and its report after the search that follows, and the countdown line.

#include "window/main_window.h"

#include "models/device_row.h"
#include "models/device_table_model.h"
#include "dialogs/message_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <string>
#include <utility>

namespace vexor {

void MainWindow::OnApplyDone() {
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
    m_changing = false;
    m_checkingShown = false;
    if (!outcome || m_closing.load(std::memory_order_acquire) != 0) {
        emit ChangeFinished();
        return;
    }
    switch (outcome->result) {
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
        case ChangeResult::AcceptedNotSeen:
        case ChangeResult::Conflict:
        case ChangeResult::Interrupted:
            // The list is searched again so that it shows the new state; what is said of the
            // change is the workflow's verdict, said once the recorder is selected again.
            m_changedMac = m_applyMac;
            m_changeOutcome = std::move(*outcome);
            Refresh();
            break;
        case ChangeResult::AddressHeld:
            // Nothing was sent, and what is typed stays for the user to correct.
            m_messageText->setText(RefusalText(outcome->message));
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

namespace {

QString ConflictText(const QString& name, const QString& ip, const std::vector<std::string>& holders) {
    QStringList others;
    for (const std::string& mac : holders) {
        others << QString::fromStdString(mac);
    }
    if (others.size() <= 1) {
        return MainWindow::tr(
                   "Two devices now answer at %1: %2 took the new settings, and %3 answers there too. Give "
                   "one of them another address.")
            .arg(ip, name, others.isEmpty() ? MainWindow::tr("another device") : others.first());
    }
    return MainWindow::tr(
               "%n devices now answer at %1: %2 took the new settings, and %3 answer there too. Give them "
               "other addresses.",
               nullptr, static_cast<int>(others.size()) + 1)
        .arg(ip, name, others.join(QStringLiteral(", ")));
}

}  // namespace

// After the search that follows a change, which has selected the recorder wherever it lists
// it: the verdict of the change's own verification, with the name the recorder has now.
void MainWindow::ReportChange(const QString& mac, const ChangeOutcome& outcome) {
    DeviceRow device;
    if (const int row = m_devices->RowOfMac(mac); row >= 0) {
        device = m_devices->Row(row);
    } else if (outcome.seen) {
        device = RowOfRecord(*outcome.seen, std::string(), m_searcher.options().charset);
    }
    const QString name = device.name.isEmpty() ? mac : device.name;
    const QString ip = device.ip.isEmpty() ? m_applyIp : device.ip;
    // What the address check could not look at is said, once, under the verdict.
    const QString note = outcome.note.empty() || m_applyIp.isEmpty()
                             ? QString()
                             : tr("Note: %1 was %2.").arg(m_applyIp, QString::fromStdString(outcome.note));
    const auto withNote = [&note](const QString& text) { return note.isEmpty() ? text : text + u'\n' + note; };
    switch (outcome.result) {
        case ChangeResult::Verified:
            m_panelMac = mac;
            m_messageText->setText(withNote(tr("%1 now answers at %2").arg(name, ip)));
            return;
        case ChangeResult::Conflict: {
            m_panelMac = mac;
            const QString text = ConflictText(name, ip, outcome.holders);
            m_messageText->setText(withNote(text));
            ShowMessage(text);
            return;
        }
        case ChangeResult::Interrupted:
            m_panelMac = mac;
            m_messageText->setText(note);
            ShowMessage(
                tr("The recorder may have taken the new settings, but the change was stopped before they "
                   "were verified."));
            return;
        default:
            m_panelMac = mac;
            m_messageText->setText(note);
            ShowMessage(tr("The recorder accepted the new settings but was not seen with them after the wait."));
            return;
    }
}

void MainWindow::SayAfterSearch(const QString& text) {
    m_messageText->setText(text);
    if (IsBusy()) {
        m_afterSearch = text;
    }
}

void MainWindow::OnTimer() {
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

int MainWindow::ShowMessage(const QString& text) {
    Q_ASSERT(QThread::currentThread() == thread());
    MessageDialog box(text, this);
    return RunModal(box);
}

// Runs a secondary dialog modally and remembers it, so that a close of the main window can end
// it first; the caller then finds m_closing set and does nothing more.
int MainWindow::RunModal(QDialog& dialog) {
    m_openModal = &dialog;
    const int result = dialog.exec();
    m_openModal = nullptr;
    return result;
}

}  // namespace vexor
