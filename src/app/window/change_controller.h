#pragma once

#include "session/change_session.h"
#include "window/change_flow.h"

#include "config/config_client.h"
#include "workflow/change_journal.h"
#include "workflow/settings_change.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace vexor {

class CloseProtocol;
class CountdownLine;
struct DefaultLogin;
class DeviceListFlow;
class DeviceTableModel;
class MessageLine;
class SearchFlow;
class SearchSession;
class SettingsPanel;

// The single change of the main window, from Apply until its outcome is said: the input checks,
// the default login and the prompt after a refused one, the change session that runs it, the
// journal it is recorded in, and what the window says of its end. ChangeFlow says where it
// stands; this does the work of each step and keeps the settings panel locked as the flow says.
class ChangeController : public QObject {
    Q_OBJECT

public:
    // What of the window the change uses; the window outlives the controller.
    struct Parts {
        QWidget* window = nullptr;
        ClientOptions client;
        std::chrono::milliseconds settle{};
        SearchSession* search = nullptr;
        SearchFlow* searchFlow = nullptr;
        DeviceListFlow* list = nullptr;
        DeviceTableModel* devices = nullptr;
        SettingsPanel* panel = nullptr;
        MessageLine* message = nullptr;
        CountdownLine* countdown = nullptr;
        const CloseProtocol* close = nullptr;
        // Runs a prompt or message modally in the window's way, so that a close can end it first.
        std::function<int(QDialog&)> runModal;
        // Searches again, as Refresh does: after a change the recorder may answer elsewhere.
        std::function<void()> refresh;
    };

    explicit ChangeController(Parts parts);
    // Cancels and joins the change that is left before the journal its worker writes goes.
    ~ChangeController() override;

    const ChangeFlow& Flow() const { return m_flow; }
    ChangeSession& Session() { return *m_session; }
    bool Busy() const { return m_session->Busy(); }

    // Apply was pressed.
    void OnApply();
    // Opens the journal of changes when it is not open yet; false, with the reason, when it
    // cannot be: then nothing is sent, since a change must never go unrecorded.
    bool OpenJournal(QString& reason);
    Journal& ChangeJournal() { return m_journal; }

    // At the end of a search of the window, before it selects its recorder: the recorder just
    // changed, which it selects (empty when no change waited for it).
    QString TakeListed();
    // After that search has selected it: the change's verdict, and an Apply that waited for
    // the search starts.
    void SearchEnded(const QString& changed);
    // A line on the message line that a search about to start would otherwise lose to the
    // selection it makes: said again once that search has selected its recorder.
    void SayAfterSearch(const QString& text);

    // The settings file could not be read, so the default login is the fallback: said on the
    // message line, as the command line says it.
    static QString UnreadableSettingsText(const DefaultLogin& login);

signals:
    // On the UI thread, once for each change that ends, also one cut short by the window
    // closing.
    void Finished();

private:
    void StartChange();
    void OnCredentialsAsked(int attempt);
    void OnChangePhase(ChangePhase phase);
    void OnChangeFinished(const ChangeOutcome& outcome);
    void ReportChange(const QString& mac, const ChangeOutcome& outcome);
    void UpdatePanelLock();
    Credentials TakeCredentials() const;
    bool WindowBusy() const;
    int ShowMessage(const QString& text);

    Parts m_parts;
    // Every change of the window and of its Assign addresses dialog is appended here as it
    // happens. Opened at the first change, so that merely opening the window makes no file.
    // Declared before the session, whose worker writes it, so that it outlives it.
    Journal m_journal;
    std::unique_ptr<ChangeSession> m_session;
    // Where the single change stands: the recorder last changed, which the search that follows
    // selects, and how the change ended, said once that search has listed it (the search only
    // shows the new state; the workflow has judged the change already).
    ChangeFlow m_flow;

    QString m_userName;
    QString m_password;
    int m_loginAttempts = 0;
    // The user cancelled the login prompt of the change that runs.
    bool m_loginCancelled = false;
    // The change's address check is what the countdown line shows.
    bool m_checkingShown = false;
};

}  // namespace vexor
