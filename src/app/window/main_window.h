#pragma once

#include "dialogs/close_protocol.h"
#include "frontend/application_name.h"
#include "session/search_session.h"

#include "config/config_client.h"
#include "discovery/device_searcher.h"
#include "discovery/device_view.h"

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

class ChangeController;
class CountdownLine;
class DeviceFilterModel;
class DeviceListFlow;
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
// The flows own their states and say what the controls do in each: the list and its selection
// (DeviceListFlow), the searches (SearchFlow), the single change (ChangeFlow, run by
// ChangeController, which owns the change session and the journal) and the site record
// (SiteRecordFlow); the window keeps the layout and the wiring. Its own operations live in one
// source file per role: construction, layout and closing (main_window.cpp), its size
// (main_window_size.cpp), the search (main_window_search.cpp), Assign addresses
// (main_window_assign.cpp), and the web page and About (main_window_commands.cpp).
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
    void Connect();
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
    void UpdateWaitCursor();

    // Search. Refresh empties the list first; the automatic refresh keeps it and brings it up
    // to date, leaving the selection and the settings panel as they are.
    void Refresh();
    bool StartSearch(bool keepList);
    void OnSearchFinished(bool complete, const std::vector<InterfaceReport>& reports);

    // Runs a secondary dialog modally and remembers it, so that a close of the main window can
    // end it first.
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
    // The list's selection, the filter and the line under the list.
    DeviceListFlow* m_list = nullptr;

    ClientOptions m_clientOptions;
    std::unique_ptr<SearchSession> m_search;
    // The single change, its session and the journal of changes; Assign addresses' dialog
    // writes the same journal.
    std::unique_ptr<ChangeController> m_change;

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
