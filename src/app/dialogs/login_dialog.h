#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace vexor {

// Asks for the recorder's user name and password. OK stores the two texts where the caller's
// targets point; Cancel, Escape and the close box store nothing. A new dialog is built for every
// prompt, so both fields always start empty, and the focus starts on OK: Enter right away
// confirms two empty entries.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    enum ControlId {
        kIdOk = 1,
        kIdCancel = 2,
        kIdUserName = 1016,
        kIdPassword = 1017,
        kIdUserNameLabel = 1018,
        kIdPasswordLabel = 1019,
        kIdPrompt = 1020,
    };

    // `attempt` is 1 for the first prompt of a settings change; any other value announces a
    // refused login.
    explicit LoginDialog(int attempt, QWidget* parent = nullptr);

    // Not owned; the caller keeps both strings alive while the dialog runs. OK stores nothing
    // unless both are given.
    void SetTargets(QString* userName, QString* password);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnLoginOk();

    QString* userNameTarget_ = nullptr;
    QString* passwordTarget_ = nullptr;
    QLineEdit* userNameEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

}  // namespace vexor
