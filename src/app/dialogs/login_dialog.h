#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace vexor {

// What the user confirmed with OK.
struct LoginAnswer {
    QString userName;
    QString password;
};

// Asks for the recorder's user name and password. OK keeps the two texts as the answer; Cancel,
// Escape and the close box give none. A new dialog is built for every prompt, and the focus
// starts on its first empty field, so that what an installer types at once lands in it. OK waits
// for a user name: Enter in an empty prompt sends nothing, where it would otherwise spend a
// login attempt on two empty texts the recorder can only refuse.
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
    // The password of the answer is overwritten before it is released.
    ~LoginDialog() override;

    // Names the recorder that refused the login, in the title and above the prompt.
    void SetRecorder(const QString& recorder, bool defaultLogin);
    // The user name of the refused attempt, kept for the next; the focus then starts on the
    // password, the first empty field.
    void SetUserName(const QString& userName);

    // The texts as they were when OK was pressed; nothing unless OK was pressed.
    const std::optional<LoginAnswer>& Answer() const { return m_answer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnLoginOk();
    void UpdateOk();

    std::optional<LoginAnswer> m_answer;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_okButton = nullptr;
};

}  // namespace vexor
