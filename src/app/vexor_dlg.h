#pragma once

#include "ui_call_gate.h"
#include "worker_thread.h"

#include "config/config_client.h"
#include "config/http_get.h"
#include "discovery/device_searcher.h"
#include "workflow/settings_change.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <atomic>
#include <future>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QCloseEvent;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class QPushButton;
class QShowEvent;
class QTableWidget;
class QTimer;

namespace vexor {

class Ipv4Field;

// The caption of the main window and of its message boxes.
inline constexpr char kApplicationName[] = "Vexor Utility";

// The main window and the central object of the program. It owns, for its whole life, the
// searcher, the configuration client, the controls, both worker threads and the flags and
// strings through which the UI thread and the workers coordinate.
//
// Its operations live in one source file per role: construction, layout and lifecycle
// (vexor_dlg.cpp), the settings panel, the search worker, the Apply command, the apply
// worker, the apply procedures, the result reporting, and the web launch, About and Exit.
//
// The members are public: the worker threads work on them directly, and the tests read the
// shared flags.
class CVexorDlg : public QDialog {
    Q_OBJECT

public:
    enum ControlId {
        kIdDeviceList = 1000,
        kIdRefresh = 1001,
        kIdConfiguration = 1002,
        kIdAbout = 1003,
        kIdIpAddress = 1004,
        kIdNetmask = 1005,
        kIdGateway = 1006,
        kIdExit = 1007,
        kIdApply = 1008,
        kIdDhcp = 1009,
        kIdDhcpLabel = 1010,
        kIdTitle = 1011,
        kIdLan = 1012,
        kIdIpLabel = 1013,
        kIdNetmaskLabel = 1014,
        kIdGatewayLabel = 1015,
        kIdMessage = 1021,
        kIdCountdown = 1022,
    };

    // Posted by the workers as their last word; the numbers are those of the original messages.
    static constexpr QEvent::Type WM_APPLY_DONE = static_cast<QEvent::Type>(1124);
    static constexpr QEvent::Type WM_SEARCH_DONE = static_cast<QEvent::Type>(1127);

    // How the last settings change ended, as m_applyResult holds it.
    enum ApplyResult {
        ResultNone = 0,
        ResultCheckFailed = 1,
        ResultLoginAgain = 2,  // refused, and the user gave up at the prompt
        ResultLoginSent = 3,
        ResultSettingsFailed = 4,
        ResultSettingsDone = 5,
        ResultTimedOut = 6,
        ResultNotAnswered = 7,  // the recorder did not answer the login
    };

    // The apply worker's last word, carrying the outcome itself.
    class ApplyDoneEvent : public QEvent {
    public:
        explicit ApplyDoneEvent(ChangeOutcome result) : QEvent(WM_APPLY_DONE), outcome(std::move(result)) {}
        ChangeOutcome outcome;
    };

    CVexorDlg(SearchOptions searchOptions, ClientOptions clientOptions, QWidget* parent = nullptr);
    // Stops and joins whatever worker is left before the searcher and the client go.
    ~CVexorDlg() override;

    // Escape, Enter, the close box and Exit all end here: the workers are stopped and joined
    // before the modal run ends.
    void done(int result) override;

public slots:
    // Queued from the apply worker by name, so that nothing crosses threads but what the
    // hand-over lock guards.
    void OnPromptRequested();
    void OnApplyFinished();

    void Refresh();
    void OnConfiguration();
    void OnExit();
    void OnApply();
    void OnDhcpChanged();
    void OnDeviceSelectionChanged();
    void OnAbout();
    void OnTimer();

public:
    // Construction and layout.
    void OnInitDialog();
    void OnPaint(QPaintEvent* event);
    void OnSetCursor();

    // Search worker.
    void SearchWorker();

    // Settings panel.
    void ShowAddresses(const QString& ip, const QString& netmask, const QString& gateway);
    void UpdateAddressFields();

    // Apply command: the request is made here, on the UI thread, and handed to the worker.
    void StartApplyThread();
    // Asked by the worker after a refused login; answers through `answer`.
    void PromptLogin(const std::shared_ptr<std::promise<std::optional<Credentials>>>& answer);
    Credentials TakeCredentials() const;

    // Apply worker: runs the settings-change workflow on its own thread.
    void ApplyWorker(ChangeRequest request);
    NewSettings ReadAddressFields() const;

    // Result reporting.
    void OnApplyDone(const ChangeOutcome& outcome);
    void OnSearchDone();

    // The hardware address of the row, or of the selected row; empty when there is none.
    QString RowMac(int row) const;

    // Runs `work` on the UI thread while the calling worker waits, as a synchronous message to a
    // control did. False, without running it, once the window is closing.
    bool RunOnUiThread(std::function<void()> work);

    QIcon m_icon;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_configurationButton = nullptr;
    QString m_selectedIp;
    QString m_userName;
    QString m_password;
    QString m_selectedMac;
    QPushButton* m_aboutButton = nullptr;
    QTableWidget* m_deviceList = nullptr;
    ClientOptions m_clientOptions;
    DeviceSearcher m_searcher;
    // The settings change that runs, so that a close can cancel it.
    std::unique_ptr<SettingsChange> m_change;
    // The recorder last changed and what it was asked to take: the search that follows
    // selects it and says whether it came back with them.
    // What the apply worker hands to the UI thread: the open prompt request and the outcome.
    std::mutex m_handOverLock;
    std::shared_ptr<std::promise<std::optional<Credentials>>> m_promptAnswer;
    std::optional<ChangeOutcome> m_outcome;
    QString m_applyMac;
    NewSettings m_changedSettings;
    QString m_changedMac;
    QString m_modelPrefix;
    int m_dhcp = 1;
    QString m_selectedName;
    QString m_extraAddress1;
    QString m_extraAddress2;
    int m_selectedRow = -1;
    HttpGet m_httpGet;
    QFont m_titleFont;
    WorkerThread m_searchThread;
    WorkerThread m_applyThread;
    std::atomic<int> m_running{0};
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QComboBox* m_dhcpCombo = nullptr;
    Ipv4Field* m_ipAddress = nullptr;
    Ipv4Field* m_netmask = nullptr;
    Ipv4Field* m_gateway = nullptr;
    std::atomic<int> m_closing{0};
    int m_loginAttempts = 0;
    std::atomic<int> m_applyResult{ResultNone};
    QLabel* m_titleText = nullptr;
    QLabel* m_lanText = nullptr;
    QLabel* m_messageText = nullptr;
    QTimer* m_countdownTimer = nullptr;
    QLabel* m_countdownText = nullptr;
    std::atomic<int> m_countdown{0};
    std::atomic<int> m_waitCursor{0};

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void SetUpDeviceList();
    bool StartSearchThread();
    void FillDeviceList();
    QString ListText(int row, int column) const;
    bool CredentialsFit();
    int ShowMessage(const QString& text);
    int RunModal(QDialog& dialog);
    void StopWorkers();
    void JoinEnded(WorkerThread& worker);

    // Serves the workers' calls on the UI thread; closed when the window closes.
    UiCallGate m_uiCalls{this};
    bool m_initialised = false;
    // Whether this window holds the application's override cursor (the wait cursor).
    bool m_waitCursorShown = false;
    // Set while the search worker empties and refills the list, whose selection changes are then
    // not the user's: the original's list sent no item-changed notice for them.
    bool m_listUpdating = false;
    // The message box or prompt that is open, so that a close can end it first.
    QPointer<QDialog> m_openModal;
};

}  // namespace vexor
