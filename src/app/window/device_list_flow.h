#pragma once

#include "window/search_flow.h"

#include "discovery/device_view.h"
#include "discovery/interface_report.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;

namespace vexor {

class DeviceFilterModel;
class DeviceListView;
class DeviceTableModel;
class MessageLine;
class SettingsPanel;

// The list of recorders and its selection: what the selection puts in the settings panel, what
// the filter hides, the line under the list, and the recorder selected again after a search.
// The window creates the controls and lays them out; this moves the selection on and says what
// the panel shows.
class DeviceListFlow : public QObject {
    Q_OBJECT

public:
    enum class State {
        NoneSelected,     // no recorder is selected: the panel shows none
        OneSelected,      // the panel shows the selected recorder
        SeveralSelected,  // the panel shows the one clicked last; Assign addresses takes them
                          // all, a single change none of them
        HiddenByFilter,   // the filter hides the recorder that was selected: the panel shows
                          // none, and the message line says why until the recorder shows again
    };
    Q_ENUM(State)

    // The one rule for what follows the selection.
    struct Shown {
        bool panelShowsRecorder = false;  // the settings panel shows a recorder's values
        bool applyRefused = false;        // Apply says to select one recorder, or to use
                                          // Assign addresses
    };
    static Shown ShownIn(State state);

    DeviceListFlow(DeviceTableModel* devices, DeviceFilterModel* shown, DeviceListView* list, QLineEdit* filter,
                   QLabel* searchStatus, SettingsPanel* panel, MessageLine* message, QObject* parent = nullptr);

    // Read from the list's selection as it is, which a model reset changes without a word.
    State Current() const;
    // The hardware address of the selected recorder (of several, the one clicked last); empty
    // when none is selected.
    QString SelectedMac() const;
    // Every selected recorder, in the order the list shows them.
    std::vector<DeviceView> SelectedRows() const;

    // The transitions.
    // Refresh: the list and the panel are emptied for a new search.
    void ListEmptied();
    // Replies of the search under way become rows; `liveCount` when the line under the list
    // counts them as they come.
    void AddReplies(const std::vector<DeviceView>& rows, bool liveCount);
    // The line under the list while a search runs: the count of the rows the list shows,
    // filtered or not.
    void ShowSearching();
    // The line under the list at a search's end, from the interfaces' reports; `port` is the
    // one the search asked at.
    void ShowSearchResult(const std::vector<InterfaceReport>& reports, std::uint16_t port);
    // A search ended and the table is final: the recorder it watched is taken out of the panel
    // when the search no longer lists it; a search the user asked for selects `changed` (the
    // recorder just changed), else the one picked meanwhile, else the one selected before.
    void SearchEnded(const SearchFlow::Ended& ended, const QString& changed, bool complete);
    // A message about `mac` is said: the selection of that recorder leaves it standing.
    void MessageIsAbout(const QString& mac);

signals:
    void StateChanged(vexor::DeviceListFlow::State state);

private:
    void OnSelectionChanged();
    void OnFilterTextChanged(const QString& text);
    void Select(const QString& mac, bool changed);
    void Settle();

    DeviceTableModel* m_devices;
    DeviceFilterModel* m_shown;
    DeviceListView* m_list;
    QLineEdit* m_filter;
    QLabel* m_searchStatus;
    SettingsPanel* m_panel;
    MessageLine* m_message;

    // The state last announced by StateChanged.
    State m_announced = State::NoneSelected;
    // The recorder the settings panel shows; a message about it goes stale when another is
    // selected.
    QString m_panelMac;
    // The recorder the message line says the filter hides; the line goes once it shows again.
    QString m_hiddenByFilter;
};

}  // namespace vexor
