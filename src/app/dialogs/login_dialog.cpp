/*
 * Builds the login prompt in its constructor and hands the confirmed texts out through an optional
 * answer. A caller adds the refusing recorder and the earlier user name before the dialog is
 * shown, since the fixed size depends on the first and the starting focus on the second. Each
 * change of the user name runs UpdateOk, which gates the OK button. A click on OK copies both
 * fields into m_answer and accepts; closing in another way leaves m_answer empty.
 */
#include "dialogs/login_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vexor {

namespace {

constexpr int kFieldChars = 32;

// The id travels as a dynamic property, so a control can be looked up by number as well as by
// object name. The parent owns the label.
QLabel* MakeLabel(const QString& text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("controlId", id);
    return label;
}

}  // namespace

LoginDialog::LoginDialog(int attempt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(tr("Login"));

    // Created in the order of the tab chain, as an installer types: user name, password, OK,
    // Cancel.
    m_userNameEdit = new QLineEdit(this);
    m_userNameEdit->setObjectName(QStringLiteral("userNameEdit"));
    m_userNameEdit->setProperty("controlId", kIdUserName);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setProperty("controlId", kIdPassword);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // Measured in each field's own font: at an average character width of 7 pixels, 32 characters
    // give a minimum of 224 pixels.
    for (QLineEdit* edit : {m_userNameEdit, m_passwordEdit}) {
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kFieldChars);
    }
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setProperty("controlId", kIdOk);
    // Enter in either field presses the default button, and a disabled default button ignores it,
    // so UpdateOk gates the keyboard as well as the mouse.
    m_okButton->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("controlId", kIdCancel);

    QLabel* userNameLabel = MakeLabel(tr("&User Name:"), kIdUserNameLabel, this);
    // The buddy makes Alt+U jump to the field. It needs the field to exist, which is why the
    // labels are built after the edits.
    userNameLabel->setBuddy(m_userNameEdit);
    QLabel* passwordLabel = MakeLabel(tr("&Password:"), kIdPasswordLabel, this);
    passwordLabel->setBuddy(m_passwordEdit);
    QLabel* prompt = MakeLabel(
        attempt == 1 ? tr("Please input your username and password.") : tr("Invalid Username/Password Combination."),
        kIdPrompt, this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(userNameLabel);
    layout->addWidget(m_userNameEdit);
    layout->addWidget(passwordLabel);
    layout->addWidget(m_passwordEdit);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &LoginDialog::OnLoginOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_userNameEdit, &QLineEdit::textChanged, this, &LoginDialog::UpdateOk);
    // textChanged fires only on a change, so the state for the still empty field has to be set
    // once by hand.
    UpdateOk();

    // Settled before the window exists: a size limit changed on a shown window goes to the
    // window system again, which not every platform supports.
    ensurePolished();
    setFixedSize(sizeHint());
}

LoginDialog::~LoginDialog() {
    // There is an answer to overwrite only after OK. A copy of the answer held elsewhere keeps its
    // text, because QString detaches shared data before writing.
    if (m_answer) {
        m_answer->password.fill(QChar(u'\0'));
    }
}

// Call it at most once per dialog: each call adds another label on top.
void LoginDialog::SetRecorder(const QString& recorder, bool defaultLogin) {
    setWindowTitle(tr("Login: %1").arg(recorder));
    auto* refused = new QLabel(
        defaultLogin ? tr("%1 refused the default login.").arg(recorder) : tr("%1 refused the login.").arg(recorder),
        this);
    refused->setObjectName(QStringLiteral("recorderText"));
    // The recorder's name is outside text; as plain text a name such as <b>1</b> shows literally
    // instead of being read as markup.
    refused->setTextFormat(Qt::PlainText);
    refused->setWordWrap(true);
    // The cast holds because the constructor installs a QVBoxLayout. Index 0 puts the line above
    // the prompt.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, refused);
    // The fixed size grows with the line; the dialog is not shown yet.
    setFixedSize(sizeHint());
}

void LoginDialog::SetUserName(const QString& userName) {
    // A changed text emits textChanged, so UpdateOk enables OK without a call from here.
    m_userNameEdit->setText(userName);
}

// A recorder knows no login without a user name; the password may be empty.
void LoginDialog::UpdateOk() {
    // The text is not trimmed, so a single space already counts as a name.
    const bool named = !m_userNameEdit->text().isEmpty();
    m_okButton->setEnabled(named);
    m_okButton->setToolTip(named ? QString() : tr("Type the user name first."));
}

void LoginDialog::OnLoginOk() {
    // Stored before accept, which ends the modal run, so the answer is there when the caller goes
    // on.
    m_answer = LoginAnswer{m_userNameEdit->text(), m_passwordEdit->text()};
    accept();
}

// The field is chosen at show time, after SetUserName has had its chance: an empty name puts the
// focus on the user name, a kept one on the password.
void LoginDialog::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system restoring a window that already runs.
    if (!event->spontaneous()) {
        (m_userNameEdit->text().isEmpty() ? m_userNameEdit : m_passwordEdit)->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

}  // namespace vexor
