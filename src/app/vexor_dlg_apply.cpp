// The Apply command: input checks, the default credentials, the start of a settings change and
// the login prompt after a refused login.

#include "vexor_dlg.h"

#include "ipv4_field.h"
#include "login_dialog.h"

#include "config/requests.h"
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
    const ApplyCheck check = CheckApplyInput(m_ipAddress->GetAddress(), m_netmask->GetAddress());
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
    if (!CredentialsFit()) {
        return;
    }
    if (!m_applyThread.Exists()) {
        JoinEnded(m_applyThread);
        m_running.store(1, std::memory_order_release);
        if (!m_applyThread.Start([this] { ApplyWorker(); }, [this] { m_uiCalls.Notify(); })) {
            m_running.store(0, std::memory_order_release);
            return;
        }
    }
    m_countdownTimer->start();
}

// Credentials that the request cannot carry are refused here, with a message, before any worker
// starts: the original sent them cut to the field's size, which the device could only refuse,
// and the user never learnt why.
bool CVexorDlg::CredentialsFit() {
    SelectedDevice device;
    if (!FindSelectedDevice(m_searcher, ListText(m_selectedRow, 1).toStdString(), device)) {
        return true;  // the worker ends at once with nothing to report
    }
    const RequestError error =
        CheckLoginInput(m_searcher, m_configClient, device.mac, m_userName.toStdString(), m_password.toStdString());
    if (error == RequestError::None) {
        return true;
    }
    ShowMessage(QString::fromLatin1(RequestErrorText(error)));
    return false;
}

void CVexorDlg::PromptLogin() {
    CLoginDialog login(this);
    ++m_loginAttempts;
    login.m_userNameTarget = &m_userName;
    login.m_passwordTarget = &m_password;
    login.m_attempt = m_loginAttempts;
    const int result = RunModal(login);
    // The window may have been closed while the prompt was open; then nothing more starts.
    if (result == QDialog::Accepted && m_closing.load(std::memory_order_acquire) == 0) {
        StartApplyThread();
    }
}

}  // namespace vexor
