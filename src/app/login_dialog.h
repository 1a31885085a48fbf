#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace vexor {

// Asks for the device's user name and password. OK stores the two texts where the caller's
// targets point; Cancel, Escape and the close box store nothing. A new dialog is built for every
// prompt, so both fields always start empty.
class CLoginDialog : public QDialog {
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

    explicit CLoginDialog(QWidget* parent = nullptr);

    // Runs each time the dialog is shown for a modal run: sets the prompt from m_attempt and puts
    // the focus on OK.
    bool OnInitDialog();
    void OnLoginOk();
    void OnLoginCancel();

    // Escape and the close box end up here.
    void reject() override;

    // Not owned; the caller keeps both strings alive while the dialog runs.
    QString* m_userNameTarget = nullptr;
    QString* m_passwordTarget = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLabel* m_prompt = nullptr;
    // 1 for the first prompt of a settings change; any other value announces a refused login.
    int m_attempt = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

}  // namespace vexor
