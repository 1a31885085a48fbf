// The Apply command: input checks, the default credentials, the start of a settings change and
// the login prompt after a refused login.

#include "window/main_window.h"

#include "window/countdown_line.h"

#include "window/message_line.h"

#include "window/search_flow.h"

#include "widgets/device_list_view.h"
#include "frontend/journal_location.h"
#include "dialogs/login_dialog.h"
#include "models/device_table_model.h"
#include "window/refusal_text.h"
#include "window/settings_panel.h"

#include "config/requests.h"
#include "discovery/accessors.h"
#include "platform/wire_text.h"
#include "workflow/address_guard.h"
#include "workflow/apply_checks.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QSettings>
#include <QTimer>

#include <utility>

namespace vexor {

namespace {

// Read afresh by every Apply and never written.
QString ReadSetting(const char* key, const QString& fallback) {
    const QSettings settings;
    return settings.value(QString::fromLatin1(key), fallback).toString();
}

QString RequestErrorMessage(RequestError error) {
    switch (error) {
        case RequestError::UserNameTooLong:
            return MainWindow::tr("The user name is too long (at most 48 bytes).");
        case RequestError::PasswordTooLong:
            return MainWindow::tr("The password is too long (at most 48 bytes, or 50 bytes for protocol version 3).");
        case RequestError::NotConvertible:
            return MainWindow::tr(
                "The user name or password contains characters that the device's character set cannot hold.");
        case RequestError::DeviceNameTooLong:
            return MainWindow::tr("The device name is too long (at most 64 bytes).");
        case RequestError::ClientClosed:
            return MainWindow::tr("No connection to the device's network interface is open.");
        case RequestError::SendFailed:
            return MainWindow::tr("The request could not be sent.");
        case RequestError::None:
            break;
    }
    return {};
}

}  // namespace

void MainWindow::OnApply() {
    m_messageText->clear();
    // One address typed for several recorders would give them all the same one.
    if (m_deviceList->selectionModel()->selectedRows().size() > 1) {
        m_messageText->Say(tr("Several recorders are selected: select one, or use Assign addresses…"));
        return;
    }
    // With DHCP chosen the greyed-out fields are not the user's input, so they are not checked.
    if (const ApplyExplanation why = m_settingsPanel->CheckInput(); why.check != ApplyCheck::Ok) {
        m_messageText->Say(ApplyRefusalText(why));
        return;
    }
    m_userName = ReadSetting("DefaultLoginUser", QStringLiteral("admin"));
    m_password = ReadSetting("DefaultLoginPassword", QString());
    m_loginAttempts = 0;
    StartChange();
}

void MainWindow::StartChange() {
    if (m_close.Closing()) {
        return;
    }
    if (IsBusy()) {
        // A search the user did not start does not swallow the click: the change follows it.
        if (SearchFlow::ShownIn(m_searchFlow->Current()).applyWaits) {
            m_flow.WaitForSearch();
            UpdatePanelLock();
            m_messageText->SayDone(tr("Waiting for the search to end…"));
        }
        return;
    }
    const QString mac = SelectedMac();
    if (mac.isEmpty()) {
        m_messageText->Say(tr("Select a recorder in the list first."));
        return;
    }
    // Everything the run needs is taken here, on this thread, and never looked at again by it:
    // the recorder by its hardware address, the fields, the credentials.
    TargetLookup lookup = FindChangeTarget(m_search->Searcher(), mac.toStdString(), m_clientOptions.target);
    if (!lookup.target) {
        ShowMessage(tr("Check network Failed!"));
        return;
    }
    ChangeRequest request;
    request.target = std::move(*lookup.target);
    request.settings = m_settingsPanel->Values();
    request.credentials = TakeCredentials();
    // Every device the list's search saw: the new address must be held by none of them.
    request.holders = HoldersOf(m_search->Searcher());
    // Credentials too long for the recorder's protocol are refused before anything starts,
    // with the reason, instead of going out cut to the field's size.
    {
        auto user = ToWireText(request.credentials.user, m_clientOptions.charset);
        auto password = ToWireText(request.credentials.password, m_clientOptions.charset);
        const RequestError error = user && password
                                       ? CheckCredentials(*user, *password, request.target.record.protocolVersion)
                                       : RequestError::NotConvertible;
        if (user) WipeText(*user);
        if (password) WipeText(*password);
        if (error != RequestError::None) {
            ShowMessage(RequestErrorMessage(error));
            return;
        }
    }

    QString journalProblem;
    if (!OpenJournal(journalProblem)) {
        m_messageText->Say(journalProblem);
        return;
    }

    ChangeOptions options;
    options.client = m_clientOptions;
    options.search = m_search->Options();
    // Rows of the list come from the window's own search only.
    options.search.onReply = nullptr;
    options.settle = m_options.settle;
    // The workflow checks that nobody else holds the address before anything is sent, and
    // after the wait that the recorder answers there alone; the window's own search that
    // follows only brings the list up to date.
    options.guard = true;
    options.verify = true;
    options.journal = &m_journal;
    const bool dhcp = request.settings.dhcp;
    const QString ip = QString::fromStdString(request.settings.ip.ToString());
    if (!m_change->Start(std::move(options), std::move(request))) {
        return;
    }
    m_flow.Start(mac, dhcp ? QString() : ip);
    m_checkingShown = false;
    m_loginCancelled = false;
    UpdatePanelLock();
    m_countdownText->Restart();
}

// From Apply until the search after the change has listed the recorder anew, what is typed
// would be replaced by what the recorder then reports, or, while an Apply waits for a search to
// end, would not be what the user applied: the panel takes no input. The countdown line says
// what is waited for, the disabled controls' tooltips why they wait; the message line stays
// free for the outcome.
void MainWindow::UpdatePanelLock() {
    const bool locked = !ChangeFlow::PanelTakesInput(m_flow.Current());
    if (locked != m_settingsPanel->IsLocked()) {
        m_settingsPanel->SetLocked(
            locked, tr("Apply and the address fields wait until the recorder has taken its new settings."));
    }
}

bool MainWindow::OpenJournal(QString& reason) {
    if (m_journal.IsOpen()) {
        return true;
    }
    const QString path = JournalPath();
    if (path.isEmpty()) {
        reason =
            tr("Nothing was sent: the system names no folder for the journal of changes. No change is made "
               "that could not be recorded.");
        return false;
    }
    if (!m_journal.Open(path.toStdString())) {
        // The core's reason names the file.
        reason = tr("Nothing was sent: %1. No change is made that could not be recorded.")
                     .arg(QString::fromStdString(m_journal.Error()));
        return false;
    }
    return true;
}

// The countdown line says what the change does while it checks the address; the count starts
// again once the check is over, as the recorder's time runs from the request on.
void MainWindow::OnChangePhase(ChangePhase phase) {
    if (!ChangeFlow::Running(m_flow.Current()) || m_close.Closing()) {
        return;
    }
    m_flow.Reach(phase);
    if (phase == ChangePhase::Checking) {
        m_checkingShown = true;
        m_countdownText->Show(tr("Checking that the address is free…"));
    } else if (std::exchange(m_checkingShown, false)) {
        m_countdownText->Show(QString());
        m_countdownText->Restart();
    }
}

// The run keeps its own copy; the password typed into the window is wiped once the change is
// over (OnChangeFinished).
Credentials MainWindow::TakeCredentials() const {
    std::string user = m_userName.toStdString();
    std::string password = m_password.toStdString();
    Credentials credentials(user, password);
    WipeText(user);
    WipeText(password);
    return credentials;
}

void MainWindow::OnCredentialsAsked(int) {
    if (m_close.Closing()) {
        m_change->Prompt().Answer(std::nullopt);
        return;
    }
    // The count starts again once the user has answered, as a new attempt.
    m_countdownText->Show(QString());
    LoginDialog login(++m_loginAttempts, this);
    QString recorder = m_devices->NameOf(m_flow.Mac());
    if (const int row = m_devices->RowOfMac(m_flow.Mac()); row >= 0) {
        recorder = tr("%1 (%2)").arg(recorder, QString::fromStdString(m_devices->Row(row).ip));
    }
    login.SetRecorder(recorder, m_loginAttempts == 1);
    if (m_loginAttempts > 1) {
        login.SetUserName(m_userName);
    }
    const int result = RunModal(login);
    // The window may have been closed while the prompt was open; then nothing more is sent.
    if (result != QDialog::Accepted || m_close.Closing() || !login.Answer()) {
        m_loginCancelled = !m_close.Closing();
        m_change->Prompt().Answer(std::nullopt);
        return;
    }
    m_userName = login.Answer()->userName;
    m_password = login.Answer()->password;
    m_countdownText->Restart();
    m_change->Prompt().Answer(TakeCredentials());
}

}  // namespace vexor
