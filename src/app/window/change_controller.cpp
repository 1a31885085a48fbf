// The Apply command: input checks, the default credentials, the start of a settings change, the
// login prompt after a refused login, and the countdown line while the change runs.

#include "window/change_controller.h"

#include "dialogs/close_protocol.h"
#include "dialogs/login_dialog.h"
#include "frontend/default_login.h"
#include "frontend/journal_location.h"
#include "models/device_table_model.h"
#include "session/search_session.h"
#include "window/countdown_line.h"
#include "window/device_list_flow.h"
#include "window/message_line.h"
#include "window/search_flow.h"
#include "window/refusal_text.h"
#include "window/settings_panel.h"

#include "config/requests.h"
#include "discovery/accessors.h"
#include "platform/wire_text.h"
#include "workflow/address_guard.h"
#include "workflow/apply_checks.h"

#include <QSettings>

#include <utility>

namespace vexor {

namespace {

QString RequestErrorMessage(RequestError error) {
    switch (error) {
        case RequestError::UserNameTooLong:
            return ChangeController::tr("The user name is too long (at most 48 bytes).");
        case RequestError::PasswordTooLong:
            return ChangeController::tr(
                "The password is too long (at most 48 bytes, or 50 bytes for protocol version 3).");
        case RequestError::NotConvertible:
            return ChangeController::tr(
                "The user name or password contains characters that the device's character set cannot hold.");
        case RequestError::DeviceNameTooLong:
            return ChangeController::tr("The device name is too long (at most 64 bytes).");
        case RequestError::ClientClosed:
            return ChangeController::tr("No connection to the device's network interface is open.");
        case RequestError::SendFailed:
            return ChangeController::tr("The request could not be sent.");
        case RequestError::None:
            break;
    }
    return {};
}

}  // namespace

ChangeController::ChangeController(Parts parts)
    : m_parts(std::move(parts)), m_session(std::make_unique<ChangeSession>()) {
    connect(m_session.get(), &ChangeSession::PhaseChanged, this, &ChangeController::OnChangePhase);
    connect(m_session.get(), &ChangeSession::Finished, this, &ChangeController::OnChangeFinished);
    connect(&m_session->Prompt(), &PromptBridge::Asked, this,
            [this](int attempt, std::size_t) { OnCredentialsAsked(attempt); });
}

// The session is declared after the journal, so it goes first.
ChangeController::~ChangeController() = default;

void ChangeController::OnApply() {
    m_parts.message->clear();
    if (DeviceListFlow::ShownIn(m_parts.list->Current()).applyRefused) {
        m_parts.message->Say(tr("Several recorders are selected: select one, or use Assign addresses…"));
        return;
    }
    // With DHCP chosen the greyed-out fields are not the user's input, so they are not checked.
    if (const ApplyExplanation why = m_parts.panel->CheckInput(); why.check != ApplyCheck::Ok) {
        m_parts.message->Say(ApplyRefusalText(why));
        return;
    }
    // Read afresh by every Apply, from the settings the application names, and never written.
    DefaultLogin login = ReadDefaultLogin(QSettings());
    m_userName = QString::fromStdString(login.user);
    m_password = QString::fromStdString(login.password);
    WipeText(login.password);
    if (!login.unreadableFile.empty()) {
        m_parts.message->Say(UnreadableSettingsText(login));
    }
    m_loginAttempts = 0;
    StartChange();
}

QString ChangeController::UnreadableSettingsText(const DefaultLogin& login) {
    return tr("The settings file %1 cannot be read; the default login is taken as user admin with an empty "
              "password.")
        .arg(QString::fromStdString(login.unreadableFile));
}

void ChangeController::StartChange() {
    if (m_parts.close->Closing()) {
        return;
    }
    if (WindowBusy()) {
        // A search the user did not start does not swallow the click: the change follows it.
        if (SearchFlow::ShownIn(m_parts.searchFlow->Current()).applyWaits) {
            m_flow.WaitForSearch();
            UpdatePanelLock();
            m_parts.message->SayDone(tr("Waiting for the search to end…"));
        }
        return;
    }
    const QString mac = m_parts.list->SelectedMac();
    if (mac.isEmpty()) {
        m_parts.message->Say(tr("Select a recorder in the list first."));
        return;
    }
    // Everything the run needs is taken here, on this thread, and never looked at again by it:
    // the recorder by its hardware address, the fields, the credentials.
    const DeviceSearcher& searcher = m_parts.search->Searcher();
    TargetLookup lookup = FindChangeTarget(searcher, mac.toStdString(), m_parts.client.target);
    if (!lookup.target) {
        ShowMessage(tr("Check network Failed!"));
        return;
    }
    ChangeRequest request;
    request.target = std::move(*lookup.target);
    request.settings = m_parts.panel->Values();
    request.credentials = TakeCredentials();
    // Every device the list's search saw: the new address must be held by none of them.
    request.holders = HoldersOf(searcher);
    // Credentials too long for the recorder's protocol are refused before anything starts,
    // with the reason, instead of going out cut to the field's size.
    {
        auto user = ToWireText(request.credentials.user, m_parts.client.charset);
        auto password = ToWireText(request.credentials.password, m_parts.client.charset);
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
        m_parts.message->Say(journalProblem);
        return;
    }

    ChangeOptions options;
    options.client = m_parts.client;
    options.search = m_parts.search->Options();
    // Rows of the list come from the window's own search only.
    options.search.onReply = nullptr;
    options.settle = m_parts.settle;
    // The workflow checks that nobody else holds the address before anything is sent, and
    // after the wait that the recorder answers there alone; the window's own search that
    // follows only brings the list up to date.
    options.guard = true;
    options.verify = true;
    options.journal = &m_journal;
    const bool dhcp = request.settings.dhcp;
    const QString ip = QString::fromStdString(request.settings.ip.ToString());
    if (!m_session->Start(std::move(options), std::move(request))) {
        return;
    }
    m_flow.Start(mac, dhcp ? QString() : ip);
    m_checkingShown = false;
    m_loginCancelled = false;
    UpdatePanelLock();
    m_parts.countdown->Restart();
}

// From Apply until the search after the change has listed the recorder anew, what is typed
// would be replaced by what the recorder then reports, or, while an Apply waits for a search to
// end, would not be what the user applied: the panel takes no input. The countdown line says
// what is waited for, the disabled controls' tooltips why they wait; the message line stays
// free for the outcome.
void ChangeController::UpdatePanelLock() {
    const bool locked = !ChangeFlow::PanelTakesInput(m_flow.Current());
    if (locked != m_parts.panel->IsLocked()) {
        m_parts.panel->SetLocked(
            locked, tr("Apply and the address fields wait until the recorder has taken its new settings."));
    }
}

bool ChangeController::OpenJournal(QString& reason) {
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
void ChangeController::OnChangePhase(ChangePhase phase) {
    if (!ChangeFlow::Running(m_flow.Current()) || m_parts.close->Closing()) {
        return;
    }
    m_flow.Reach(phase);
    if (phase == ChangePhase::Checking) {
        m_checkingShown = true;
        m_parts.countdown->Show(tr("Checking that the address is free…"));
    } else if (std::exchange(m_checkingShown, false)) {
        m_parts.countdown->Show(QString());
        m_parts.countdown->Restart();
    }
}

// The run keeps its own copy; the password typed into the window is wiped once the change is
// over (OnChangeFinished).
Credentials ChangeController::TakeCredentials() const {
    std::string user = m_userName.toStdString();
    std::string password = m_password.toStdString();
    Credentials credentials(user, password);
    WipeText(user);
    WipeText(password);
    return credentials;
}

void ChangeController::OnCredentialsAsked(int) {
    if (m_parts.close->Closing()) {
        m_session->Prompt().Answer(std::nullopt);
        return;
    }
    // The count starts again once the user has answered, as a new attempt.
    m_parts.countdown->Show(QString());
    LoginDialog login(++m_loginAttempts, m_parts.window);
    QString recorder = m_parts.devices->NameOf(m_flow.Mac());
    if (const int row = m_parts.devices->RowOfMac(m_flow.Mac()); row >= 0) {
        recorder = tr("%1 (%2)").arg(recorder, QString::fromStdString(m_parts.devices->Row(row).ip));
    }
    login.SetRecorder(recorder, m_loginAttempts == 1);
    if (m_loginAttempts > 1) {
        login.SetUserName(m_userName);
    }
    const int result = m_parts.runModal(login);
    // The window may have been closed while the prompt was open; then nothing more is sent.
    if (result != QDialog::Accepted || m_parts.close->Closing() || !login.Answer()) {
        m_loginCancelled = !m_parts.close->Closing();
        m_session->Prompt().Answer(std::nullopt);
        return;
    }
    m_userName = login.Answer()->userName;
    m_password = login.Answer()->password;
    m_parts.countdown->Restart();
    m_session->Prompt().Answer(TakeCredentials());
}

bool ChangeController::WindowBusy() const {
    return m_parts.search->Busy() || m_session->Busy();
}

}  // namespace vexor
