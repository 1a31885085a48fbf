// What the workers' last words turn into on the UI thread: the outcome of a settings change,
// the selection after a search, and the countdown line.

#include "vexor_dlg.h"

#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>

namespace vexor {

bool CVexorDlg::event(QEvent* event) {
    if (event->type() == WM_APPLY_DONE) {
        OnApplyDone();
    } else if (event->type() == WM_SEARCH_DONE) {
        OnSearchDone();
    }
    return QDialog::event(event);
}

void CVexorDlg::OnApplyDone() {
    if (m_closing.load(std::memory_order_acquire) != 0) {
        return;
    }
    switch (m_applyResult.load(std::memory_order_acquire)) {
        case ResultCheckFailed:
            ShowMessage(QStringLiteral("Check network Failed!"));
            break;
        case ResultLoginAgain:
            PromptLogin();
            break;
        case ResultSettingsFailed:
            ShowMessage(QStringLiteral("Network Settings Failed"));
            break;
        case ResultSettingsDone:
            Refresh();
            break;
        case ResultTimedOut:
            ShowMessage(QStringLiteral("Time out!"));
            break;
        default:
            break;
    }
}

void CVexorDlg::OnSearchDone() {
    if (m_deviceList->rowCount() > 0) {
        // Selecting row 0 notifies the settings panel at once, before m_selectedRow is set here.
        m_deviceList->selectionModel()->setCurrentIndex(
            m_deviceList->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_selectedRow = 0;
        m_deviceList->setFocus(Qt::OtherFocusReason);
    }
    OnSetCursor();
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
