// The Apply command: input checks, the default credentials, the start of a settings change and
// the login prompt after a refused login.

#include "vexor_dlg.h"

#include "ipv4_field.h"
#include "login_dialog.h"

#include "config/requests.h"
#include "platform/wire_text.h"
#include "workflow/apply_checks.h"

#include <QLabel>
#include <QSettings>
#include <QTimer>

namespace vexor {

namespace {

// Read afresh by every Apply and never written: the program leaves no file behind.
QString ReadSetting(const char* key, const QString& fallback) {
    const QSettings settings;
    return settings.value(QString::fromLatin1(key), fallback).toString();
}

}  // namespace

void CVexorDlg::OnApply() {
    m_messageText->clear();
    // With DHCP chosen the greyed-out fields are not the user's input, so they are not checked.
    const ApplyCheck check = CheckApplyInput(m_ipAddress->GetAddress(), m_netmask->GetAddress(),
                                             m_gateway->GetAddress(), m_dhcp != 0);
    if (check != ApplyCheck::Ok) {
        m_messageText->setText(QString::fromLatin1(ApplyCheckMessage(check)));
        return;
    }
    m_userName = ReadSetting("DefaultLoginUser", QStringLiteral("admin"));
    m_password = ReadSetting("DefaultLoginPassword", QString());
    m_loginAttempts = 0;
    StartApplyThread();
}

void CVexorDlg::StartApplyThread() {
    if (m_selectedRow < 0) {
        return;
    }
    if (m_running.load(std::memory_order_acquire) == 1 || m_closing.load(std::memory_order_acquire) != 0) {
        return;
    }
    // Everything the run needs is taken here, on this thread, and never looked at again by it:
    // the recorder by its hardware address, the fields, the credentials.
    const QString mac = RowMac(m_selectedRow);
    TargetLookup lookup = FindChangeTarget(m_searcher, mac.toStdString(), m_clientOptions.target);
    if (!lookup.target) {
        ShowMessage(QStringLiteral("Check network Failed!"));
        return;
    }
    ChangeRequest request;
    request.target = std::move(*lookup.target);
    request.settings = ReadAddressFields();
    request.credentials = TakeCredentials();
    // Credentials too long for the recorder's protocol are refused before anything starts,
    // with the reason, instead of going out cut to the field's size.
    {
        auto user = ToWireText(request.credentials.user, m_clientOptions.charset);
        auto password = ToWireText(request.credentials.password, m_clientOptions.charset);
        const RequestError error = user && password ? CheckCredentials(*user, *password,
                                                                       request.target.record.protocolVersion)
                                                    : RequestError::NotConvertible;
        if (user) WipeText(*user);
        if (password) WipeText(*password);
        if (error != RequestError::None) {
            ShowMessage(QString::fromLatin1(RequestErrorText(error)));
            return;
        }
    }

    if (m_applyThread.Joinable()) {
        m_applyThread.Join();  // the last run has posted its outcome; only its last steps remain
    }
    ChangeOptions options;
    options.client = m_clientOptions;
    options.search = m_searcher.options();
    // The run waits out the recorder's 20 s; the window's own search after it lists the
    // recorder and confirms the change.
    options.verify = false;
    m_change = std::make_unique<SettingsChange>(options);
    m_changedMac.clear();
    m_applyMac = mac;
    m_changedSettings = request.settings;
    m_applyResult.store(ResultNone, std::memory_order_release);
    m_countdown.store(20, std::memory_order_release);
    m_running.store(1, std::memory_order_release);
    auto shared = std::make_shared<ChangeRequest>(std::move(request));
    if (!m_applyThread.Start([this, shared] { ApplyWorker(std::move(*shared)); }, [] {})) {
        m_running.store(0, std::memory_order_release);
        return;
    }
    m_countdownTimer->start();
}

// The run keeps its own copy; the password typed into the window is wiped once the change is
// over (OnApplyDone).
Credentials CVexorDlg::TakeCredentials() const {
    std::string user = m_userName.toStdString();
    std::string password = m_password.toStdString();
    Credentials credentials(user, password);
    WipeText(user);
    WipeText(password);
    return credentials;
}

void CVexorDlg::PromptLogin(const std::shared_ptr<std::promise<std::optional<Credentials>>>& answer) {
    if (m_closing.load(std::memory_order_acquire) != 0) {
        answer->set_value(std::nullopt);
        return;
    }
    // The count starts again once the user has answered, as a new attempt.
    m_countdownTimer->stop();
    m_countdownText->clear();
    CLoginDialog login(this);
    ++m_loginAttempts;
    login.m_userNameTarget = &m_userName;
    login.m_passwordTarget = &m_password;
    login.m_attempt = m_loginAttempts;
    const int result = RunModal(login);
    // The window may have been closed while the prompt was open; then nothing more is sent.
    if (result != QDialog::Accepted || m_closing.load(std::memory_order_acquire) != 0) {
        answer->set_value(std::nullopt);
        return;
    }
    m_countdown.store(20, std::memory_order_release);
    m_countdownTimer->start();
    answer->set_value(TakeCredentials());
}

}  // namespace vexor
