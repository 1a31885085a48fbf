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

    // Created in the order of the tab chain: OK, Cancel, user name, password.
    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setProperty("controlId", kIdOk);
    okButton_->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("controlId", kIdCancel);

    userNameEdit_ = new QLineEdit(this);
    userNameEdit_->setObjectName(QStringLiteral("userNameEdit"));
    userNameEdit_->setProperty("controlId", kIdUserName);
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setProperty("controlId", kIdPassword);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    for (QLineEdit* edit : {userNameEdit_, passwordEdit_}) {
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * kFieldChars);
    }

    QLabel* userNameLabel = MakeLabel(tr("&User Name:"), kIdUserNameLabel, this);
    userNameLabel->setBuddy(userNameEdit_);
    QLabel* passwordLabel = MakeLabel(tr("&Password:"), kIdPasswordLabel, this);
    passwordLabel->setBuddy(passwordEdit_);
    QLabel* prompt = MakeLabel(
        attempt == 1 ? tr("Please input your username and password.") : tr("Invalid Username/Password Combination."),
        kIdPrompt, this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addWidget(userNameLabel);
    layout->addWidget(userNameEdit_);
    layout->addWidget(passwordLabel);
    layout->addWidget(passwordEdit_);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &LoginDialog::OnLoginOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Settled before the window exists: a size limit changed on a shown window goes to the
    // window system again, which not every platform supports.
    ensurePolished();
    setFixedSize(sizeHint());
}

void LoginDialog::SetTargets(QString* userName, QString* password) {
    userNameTarget_ = userName;
    passwordTarget_ = password;
}

void LoginDialog::OnLoginOk() {
    if (userNameTarget_ != nullptr && passwordTarget_ != nullptr) {
        *userNameTarget_ = userNameEdit_->text();
        *passwordTarget_ = passwordEdit_->text();
    }
    accept();
}

void LoginDialog::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system restoring a window that already runs.
    if (!event->spontaneous()) {
        okButton_->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

}  // namespace vexor
