#pragma once

#include "workflow/change_journal.h"
#include "workflow/site_snapshot.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace vexor {

class CloseProtocol;
class DeviceListView;
class DeviceTableModel;

// The site record of the main window: the last finished search kept as a snapshot, saved to a
// file or compared with one saved before. It owns its buttons and the comparison's panel under
// the list; the window lays them out and tells it when the list is filled anew and when a
// search ends.
class SiteRecordFlow : public QObject {
    Q_OBJECT

public:
    enum class State {
        NoSearch,          // the list is being filled, or the last search did not end complete:
                           // nothing to save or compare
        Recorded,          // a finished search can be saved or compared with a saved record
        ComparedNoSearch,  // a saved record is compared, but no finished search stands beside it
        Compared,          // a saved record is compared with the last finished search
    };
    Q_ENUM(State)

    // Runs a prompt or message modally in the window's way, so that a close can end it first.
    using RunModal = std::function<int(QDialog&)>;

    SiteRecordFlow(QWidget* window, DeviceTableModel* devices, DeviceListView* list, const CloseProtocol& close,
                   RunModal runModal, std::string startedAt);

    State Current() const { return m_state; }
    // The one rule for its controls: Save and Compare want a finished search (and a window not
    // closing), the comparison's panel shows while a saved record is compared.
    static bool RecordButtonsEnabled(State state);
    static bool PanelShown(State state);

    QPushButton* SaveButton() const { return m_saveButton; }
    QPushButton* CompareButton() const { return m_compareButton; }
    QWidget* ComparisonPanel() const { return m_panel; }
    QTreeWidget* MissingList() const { return m_missingList; }
    QPushButton* ClearButton() const { return m_clearButton; }

    // The transitions. The list is filled anew: the record waits for the search's end.
    void ListEmptied();
    // A search ended: its snapshot is kept (none when it did not end complete), and the
    // comparison is made again.
    void SearchEnded(std::optional<SiteSnapshot> snapshot);
    // A saved record to compare with, as if read from `fileName`; none clears the comparison.
    void Compare(std::optional<SiteSnapshot> record, const QString& fileName);

    void OnSave();
    void OnCompare();
    void OnClear();

signals:
    void StateChanged(vexor::SiteRecordFlow::State state);
    // A line for the window's message line: a problem, or a success.
    void Said(const QString& text, bool problem);
    // The comparison's panel grew: the window makes room for it.
    void ContentsGrew();

private:
    void CreateControls(QWidget* window);
    void Settle();
    void UpdateComparison();
    bool AskSite();
    std::vector<JournalEntry> ChangesSinceStart(QString& note) const;
    int ShowMessage(const QString& text);

    QWidget* m_window;
    DeviceTableModel* m_devices;
    DeviceListView* m_list;
    const CloseProtocol& m_close;
    RunModal m_runModal;
    // When the window started: a saved record carries the journal's changes from then on.
    std::string m_startedAt;

    QPushButton* m_saveButton = nullptr;
    QPushButton* m_compareButton = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_comparisonText = nullptr;
    QLabel* m_missingLabel = nullptr;
    QTreeWidget* m_missingList = nullptr;
    QPushButton* m_clearButton = nullptr;

    State m_state = State::NoSearch;
    // The last search that ended complete, as a site snapshot.
    std::optional<SiteSnapshot> m_lastSearch;
    // The saved record the list is compared with, and the file it came from.
    std::optional<SiteSnapshot> m_comparedRecord;
    QString m_comparedFile;
    // The site's name and note were asked in this window.
    bool m_siteAsked = false;
};

}  // namespace vexor
