/*
 * Places a login prompt's controls at fixed dialog-unit positions and writes the typed texts
 * through pointers the caller supplies. The caller sets m_attempt and both targets before the
 * modal run; showing the dialog then runs OnInitDialog, which words the prompt. OK stores the
 * texts and accepts, while the Cancel button, Escape and the close box meet in OnLoginCancel.
 */
#include "login_dialog.h"

#include "dialog_units.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace vexor {

namespace {

constexpr int kFontPoints = 8;

}  // namespace

CLoginDialog::CLoginDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Login"));
    setFont(DialogFont(kFontPoints));
    // Taken after setFont, because every position and size below is converted with the metrics of
    // this font.
    const QFontMetrics fm(font());
    const auto place = [&fm](QWidget* control, int id, int x, int y, int w, int h) {
        control->setGeometry(DialogUnitsToPixels(fm, x, y, w, h));
        control->setProperty("controlId", id);
    };

    // Created in template order: the focus chain, and so the tab order, follows creation.
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    place(m_okButton, kIdOk, 33, 106, 56, 17);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    place(m_cancelButton, kIdCancel, 97, 106, 56, 17);

    m_userNameEdit = new QLineEdit(this);
    m_userNameEdit->setObjectName(QStringLiteral("userNameEdit"));
    place(m_userNameEdit, kIdUserName, 21, 41, 141, 14);

    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    place(m_passwordEdit, kIdPassword, 21, 78, 142, 14);

    auto* userNameLabel = new QLabel(QStringLiteral("User Name:"), this);
    place(userNameLabel, kIdUserNameLabel, 21, 30, 40, 10);

    auto* passwordLabel = new QLabel(QStringLiteral("Password:"), this);
    place(passwordLabel, kIdPasswordLabel, 22, 68, 57, 10);

    // The text is a placeholder; OnInitDialog replaces it whenever the dialog is shown.
    m_prompt = new QLabel(QStringLiteral("Static"), this);
    m_prompt->setObjectName(QStringLiteral("prompt"));
    place(m_prompt, kIdPrompt, 19, 14, 142, 14);

    // The client area in the same units, with room for every control: the buttons end at 106 + 17
    // = 123 of 130, the password field at 21 + 142 = 163 of 189.
    setFixedSize(DialogUnitsToPixels(fm, 0, 0, 189, 130).size());

    connect(m_okButton, &QPushButton::clicked, this, &CLoginDialog::OnLoginOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &CLoginDialog::OnLoginCancel);
}

// m_attempt starts at 0, so a caller has to set it to 1 to get the neutral prompt; left alone, it
// announces a refused login.
bool CLoginDialog::OnInitDialog() {
    m_prompt->setText(m_attempt == 1 ? QStringLiteral("Please input your username and password.")
                                     : QStringLiteral("Invalid Username/Password Combination."));
    // Focus on OK, so that Enter right away confirms two empty entries.
    m_okButton->setFocus(Qt::OtherFocusReason);
    return true;
}

void CLoginDialog::OnLoginOk() {
    // Both targets or none: with only one set, neither text is written, yet the dialog still
    // accepts. The writes come before accept so that the caller finds them when the modal run
    // returns.
    if (m_userNameTarget != nullptr && m_passwordTarget != nullptr) {
        *m_userNameTarget = m_userNameEdit->text();
        *m_passwordTarget = m_passwordEdit->text();
    }
    accept();
}

void CLoginDialog::OnLoginCancel() {
    // The base class is named on purpose: a plain reject() would call the override below, which
    // calls this method again without end.
    QDialog::reject();
}

void CLoginDialog::reject() {
    OnLoginCancel();
}

void CLoginDialog::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system restoring a window that already runs.
    if (!event->spontaneous()) {
        // Runs again if the same dialog is hidden and reshown, so a changed m_attempt takes
        // effect, while the typed texts stay.
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

}  // namespace vexor
