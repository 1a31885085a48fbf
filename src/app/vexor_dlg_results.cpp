// What the workers' last words turn into on the UI thread: the outcome of a settings change,
// the selection after a search, and the countdown line.

#include "vexor_dlg.h"

#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>

#include <utility>

namespace vexor {

bool CVexorDlg::event(QEvent* event) {
    if (event->type() == WM_APPLY_DONE) {
        if (auto* done = dynamic_cast<ApplyDoneEvent*>(event)) OnApplyDone(done->outcome);
    } else if (event->type() == WM_SEARCH_DONE) {
        OnSearchDone();
    }
    return QDialog::event(event);
}

void CVexorDlg::OnApplyDone(const ChangeOutcome& outcome) {
    m_countdownTimer->stop();
    m_countdownText->clear();
    // The password is not kept past the change it was typed for.
    m_password.fill(QChar(u'\0'));
    m_password.clear();
    if (m_closing.load(std::memory_order_acquire) != 0) {
        return;
    }
    switch (outcome.result) {
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
        case ChangeResult::AcceptedNotSeen:
            m_applyResult.store(ResultSettingsDone, std::memory_order_release);
            m_changedMac = m_applyMac;
            Refresh();
            break;
        case ChangeResult::RefusedLogin:
            // The user gave up at the prompt: nothing more to say.
            m_applyResult.store(ResultLoginAgain, std::memory_order_release);
            break;
        case ChangeResult::NotAnswered:
            m_applyResult.store(ResultNotAnswered, std::memory_order_release);
            ShowMessage(QString::fromStdString(outcome.message));
            break;
        case ChangeResult::SettingsRefused:
            m_applyResult.store(ResultSettingsFailed, std::memory_order_release);
            ShowMessage(QStringLiteral("Network Settings Failed"));
            break;
        case ChangeResult::SettingsTimedOut:
            m_applyResult.store(ResultTimedOut, std::memory_order_release);
            ShowMessage(QStringLiteral("Time out!"));
            break;
        case ChangeResult::NotSent:
            m_applyResult.store(ResultCheckFailed, std::memory_order_release);
            ShowMessage(QString::fromStdString(outcome.message));
            break;
        case ChangeResult::Cancelled:
            break;
    }
}

void CVexorDlg::OnSearchDone() {
    const QString changed = std::exchange(m_changedMac, QString());
    int row = m_deviceList->rowCount() > 0 ? 0 : -1;
    // After a change the recorder just changed is selected, wherever the new search lists it.
    bool changedListed = false;
    for (int r = 0; !changed.isEmpty() && r < m_deviceList->rowCount(); ++r) {
        if (RowMac(r) == changed) {
            row = r;
            changedListed = true;
            break;
        }
    }
    if (row >= 0) {
        // Selecting the row notifies the settings panel at once, before m_selectedRow is set here.
        m_deviceList->selectionModel()->setCurrentIndex(
            m_deviceList->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_selectedRow = row;
        m_deviceList->setFocus(Qt::OtherFocusReason);
    }
    OnSetCursor();
    if (!changed.isEmpty() && m_closing.load(std::memory_order_acquire) == 0) {
        const int i = m_searcher.FindIndexByMac(changed.toStdString());
        if (changedListed && i >= 0 && SeenWithNewSettings(m_searcher.records[static_cast<std::size_t>(i)],
                                                           m_changedSettings)) {
            m_messageText->setText(tr("%1 now answers at %2").arg(m_deviceList->item(row, 0)->text(),
                                                                   m_deviceList->item(row, 1)->text()));
        } else {
            ShowMessage(tr("The recorder accepted the new settings but was not seen with them after the wait."));
        }
    }
}

void CVexorDlg::OnTimer() {
    const int seconds = m_countdown.load(std::memory_order_acquire);
    m_countdownText->setText(QStringLiteral("Please wait while setting. remain %1 seconds").arg(seconds));
    // A new run may have set 20 meanwhile; only a value that is still the one shown counts down.
    int expected = seconds;
    if (expected > 0) {
        m_countdown.compare_exchange_strong(expected, expected - 1, std::memory_order_acq_rel);
    }
}

int CVexorDlg::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kApplicationName), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("vexorMessage"));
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
