// Assign addresses: the selected recorders go to a dialog of their own, which plans, checks,
// runs and proves their new addresses; the list is searched again afterwards.

#include "window/main_window.h"

#include "dialogs/batch_dialog.h"
#include "frontend/default_login.h"
#include "window/change_controller.h"
#include "window/message_line.h"
#include "window/search_flow.h"

#include <QSettings>

#include <utility>

namespace vexor {

namespace {

// A stopped run may leave recorders at new addresses that nobody has seen them take.
QString StoppedRunText(int changedNotVerified) {
    if (changedNotVerified == 0) {
        return MainWindow::tr("Assign addresses was stopped; no recorder was left changed and not verified.");
    }
    if (changedNotVerified == 1) {
        return MainWindow::tr("Assign addresses was stopped: %n recorder was changed and not verified. Check it in the list.",
                              nullptr, changedNotVerified);
    }
    return MainWindow::tr("Assign addresses was stopped: %n recorders were changed and not verified. Check them in the list.",
                          nullptr, changedNotVerified);
}

}  // namespace

void MainWindow::OnAssignAddresses() {
    if (m_close.Closing()) {
        return;
    }
    if (IsBusy()) {
        m_messageText->Say(tr("Wait until the search or the change has ended."));
        return;
    }
    std::vector<DeviceView> selected = SelectedRows();
    if (selected.empty()) {
        m_messageText->Say(tr("Select the recorders in the list first."));
        return;
    }
    m_messageText->clear();
    // The dialog runs its own searches; the list's search does not run meanwhile.
    m_searchFlow->Pause();

    BatchOptions options;
    options.change.client = m_clientOptions;
    options.change.search = m_search->Options();
    // Rows of the list come from the window's own search only.
    options.change.search.onReply = nullptr;
    options.change.settle = m_options.settle;
    // Read afresh, as by every Apply, and never written.
    DefaultLogin login = ReadDefaultLogin(QSettings());
    Credentials first(login.user, login.password);
    WipeText(login.user);
    WipeText(login.password);
    if (!login.unreadableFile.empty()) {
        m_messageText->Say(ChangeController::UnreadableSettingsText(login));
    }

    // The dialog plans and checks without it, but sends nothing unless its runs are recorded.
    QString journalProblem;
    m_change->OpenJournal(journalProblem);
    options.journal = &m_change->ChangeJournal();

    BatchDialog dialog(std::move(options), std::move(selected), std::move(first), this);
    dialog.SetJournalProblem(journalProblem);
    RunModal(dialog);
    if (m_close.Closing()) {
        return;
    }
    // The recorders the dialog moved answer at their new addresses only after a new search.
    if (!dialog.ChangedMacs().empty()) {
        Refresh();
    } else {
        m_searchFlow->Resume();
    }
    if (dialog.WasStopped()) {
        m_change->SayAfterSearch(StoppedRunText(dialog.ChangedNotVerified()));
    }
}

}  // namespace vexor
