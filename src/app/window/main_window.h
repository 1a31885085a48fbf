#pragma once

#include "dialogs/close_protocol.h"
#include "frontend/application_name.h"
#include "session/change_session.h"
#include "session/search_session.h"
#include "window/change_flow.h"

#include "config/config_client.h"
#include "discovery/device_searcher.h"
#include "discovery/device_view.h"
#include "workflow/change_journal.h"
#include "workflow/settings_change.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPaintEvent;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QTimer;

namespace vexor {

class CountdownLine;
class DeviceFilterModel;
class DeviceListView;
class DeviceTableModel;
class MessageLine;
class SearchFlow;
class SettingsPanel;
class SiteRecordFlow;

// What the window needs besides where it searches and sends.
struct WindowOptions {
    // How long a recorder takes to come back with new settings; the window counts it down and
    // then searches again. Shorter only for simulators and tests.
    std::chrono::milliseconds settle{20000};
    // How long after a search ends the next one starts when the user has turned on the
    // automatic refresh. Shorter only for tests.
    std::chrono::milliseconds autoRefreshInterval{15000};
    // How long each search of the window listens (it replaces the search options' own).
    // Recorders answer within the protocol's 3 s; shorter only for simulators and tests.
    std::chrono::milliseconds searchDuration{3000};
    // The countdown line takes one second off at each tick. Shorter only for tests.
    std::chrono::milliseconds countdownTick{1000};
};

// The main window. It lists the recorders a search finds (a model of the search's rows behind a
// sort and filter proxy), shows the selected recorder's settings, and runs a search or a
// settings change through a session of its own, which owns the worker and speaks by signals.
//
// The flows own their states and say what the controls do in each: the searches (SearchFlow),
// the single change (ChangeFlow) and the site record (SiteRecordFlow); the window keeps the
// layout and the wiring. Its operations live in one source file per role: construction, layout
// and closing (main_window.cpp), its size (main_window_size.cpp), the selection, the search,
// the Apply command, the results, Assign addresses, and the web page, About and Exit.
class MainWindow : public QDialog {
    Q_OBJECT

public:
    MainWindow(SearchOptions searchOptions, ClientOptions clientOptions, QWidget* parent = nullptr);
    MainWindow(SearchOptions searchOptions, ClientOptions clientOptions, WindowOptions windowOptions,
               QWidget* parent = nullptr);
    // Stops and joins whatever worker is left before the journal goes.
    ~MainWindow() override;

    // Exit and the close box end here: the window's size and columns are kept, and the work is
    // cancelled and its workers ended, with the window still answering, before the modal run
    // ends.
    void done(int result) override;

    // A search or a settings change runs; Refresh and Apply start nothing meanwhile.
    bool IsBusy() const;
    // Where the window's search stands: Searching until its time is up, then Done.
    SearchState CurrentSearch() const;
    // The hardware address of the selected recorder (of several, the current one); empty when
    // none is selected.
    QString SelectedMac() const;
    // Every selected recorder, in the order the list shows them.
    std::vector<DeviceView> SelectedRows() const;

signals:
    // On the UI thread, once for each search and each settings change that ends, also one cut
    // short by the window closing.
    void SearchFinished();
    void ChangeFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Construction and layout.
    void CreateControls();
    void LayOutControls();
    void ConnectControls();
    void ConnectSessions();
    void SetTabOrder();
    void RestoreWindowSettings();
    void SaveWindowSettings() const;
    void FitDefaultSize();
    // The room the screen leaves for the window's contents, its frame and title bar taken off;
    // empty without a screen.
    QSize RoomOnScreen() const;
    // Contents that grew (a message of two lines, the comparison's panel) get their height: the
    // window grows, within the screen; beyond that it scrolls.
    void MakeRoomForContents();
    void StartFirstSearch();
    void UpdateWaitCursor();

    // The settings panel follows the selection.
    void OnDeviceSelectionChanged();

    // Search. Refresh empties the list first; the automatic refresh keeps it and brings it up
    // to date, leaving the selection and the settings panel as they are.
    void Refresh();
    bool StartSearch(bool keepList);
    void OnReplied(const std::vector<DeviceView>& rows);
    void OnSearchFinished(bool complete, const std::vector<InterfaceReport>& reports);
    void ShowSearchStatus(const std::vector<InterfaceReport>* reports);
    void SelectAfterSearch(const QString& mac, bool changed);
    void OnFilterTextChanged(const QString& text);

    // Apply command: the request is made here, on the window's thread, and handed to the change
    // session.
    void OnApply();
    void StartChange();
    // Opens the journal of changes when it is not open yet; false, with the reason, when it
    // cannot be: then nothing is sent, since a change must never go unrecorded.
    bool OpenJournal(QString& reason);
    void OnCredentialsAsked(int attempt);
    void OnChangePhase(ChangePhase phase);
    void UpdatePanelLock();
    Credentials TakeCredentials() const;

    // Results.
    void OnChangeFinished(const ChangeOutcome& outcome);
    void ReportChange(const QString& mac, const ChangeOutcome& outcome);
    // A line on the message line that a search about to start would otherwise lose to the
    // selection it makes: said again once that search has selected its recorder.
    void SayAfterSearch(const QString& text);
    int ShowMessage(const QString& text);
    int RunModal(QDialog& dialog);

    // Addresses for several recorders at once, in a dialog of its own.
    void OnAssignAddresses();

    // Web page, About, Exit.
    void OnConfiguration();
    void OnAbout();
    void StopWork();

    WindowOptions m_options;
    QIcon m_icon;
    QFont m_titleFont;

    // Everything the window shows, in a scroll area: on a small screen at a large scale the
    // window fits the screen and every control stays reachable.
    QScrollArea* m_scroll = nullptr;
    QWidget* m_contents = nullptr;
    QLabel* m_titleText = nullptr;
    QLabel* m_filterLabel = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    DeviceListView* m_deviceList = nullptr;
    DeviceTableModel* m_devices = nullptr;
    DeviceFilterModel* m_shownDevices = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_configurationButton = nullptr;
    QPushButton* m_assignButton = nullptr;
    // The site record, its buttons and the comparison's panel under the list.
    SiteRecordFlow* m_siteRecord = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_lanText = nullptr;
    MessageLine* m_messageText = nullptr;
    CountdownLine* m_countdownText = nullptr;
    QLabel* m_searchStatus = nullptr;
    QCheckBox* m_autoRefresh = nullptr;
    // The searches' sequence: the user's, the automatic refresh's, and the wait between them.
    SearchFlow* m_searchFlow = nullptr;
    SettingsPanel* m_settingsPanel = nullptr;

    ClientOptions m_clientOptions;
    // Every change of this window and of its Assign addresses dialog is appended here as it
    // happens. Opened at the first change, so that merely opening the window makes no file.
    // Declared before the sessions, whose workers write it, so that it outlives them.
    Journal m_journal;
    std::unique_ptr<SearchSession> m_search;
    std::unique_ptr<ChangeSession> m_change;

    QString m_userName;
    QString m_password;
    int m_loginAttempts = 0;
    // The user cancelled the login prompt of the change that runs.
    bool m_loginCancelled = false;
    // The recorder the settings panel shows; a message about it goes stale when another is
    // selected.
    QString m_panelMac;
    // Where the single change stands, from Apply until its outcome is said: the recorder last
    // changed, which the search that follows selects, and how the change ended, said once that
    // search has listed it (the search only shows the new state; the workflow has judged the
    // change already).
    ChangeFlow m_flow;
    // The change's address check is what the countdown line shows.
    bool m_checkingShown = false;
    // The recorder the message line says the filter hides; the line goes once it shows again.
    QString m_hiddenByFilter;

    bool m_initialised = false;
    // Exit or the close box was used: nothing new starts, and what the sessions still hand
    // over is only counted.
    CloseProtocol m_close;
    // Whether this window holds the application's override cursor (the wait cursor).
    bool m_waitCursorShown = false;
    // The message box or prompt that is open, so that a close can end it first.
    QPointer<QDialog> m_openModal;
};

}  // namespace vexor
