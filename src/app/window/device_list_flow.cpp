// The list and its selection: the panel follows the selection, the filter may hide it, and a
// search selects its recorder again by hardware address wherever it lists it.

#include "window/device_list_flow.h"

#include "models/device_filter_model.h"
#include "models/device_table_model.h"
#include "widgets/device_list_view.h"
#include "window/message_line.h"
#include "window/search_status.h"
#include "window/settings_panel.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace vexor {

DeviceListFlow::Shown DeviceListFlow::ShownIn(State state) {
    switch (state) {
        case State::OneSelected:
            return {true, false};
        case State::SeveralSelected:
            // One address typed for several recorders would give them all the same one.
            return {true, true};
        case State::NoneSelected:
        case State::HiddenByFilter:
            break;
    }
    return {};
}

DeviceListFlow::DeviceListFlow(DeviceTableModel* devices, DeviceFilterModel* shown, DeviceListView* list,
                               QLineEdit* filter, QLabel* searchStatus, SettingsPanel* panel, MessageLine* message,
                               QObject* parent)
    : QObject(parent),
      m_devices(devices),
      m_shown(shown),
      m_list(list),
      m_filter(filter),
      m_searchStatus(searchStatus),
      m_panel(panel),
      m_message(message) {
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DeviceListFlow::OnSelectionChanged);
    connect(m_filter, &QLineEdit::textChanged, this, &DeviceListFlow::OnFilterTextChanged);
}

DeviceListFlow::State DeviceListFlow::Current() const {
    const qsizetype selected = m_list->selectionModel()->selectedRows().size();
    if (selected > 1) {
        return State::SeveralSelected;
    }
    if (selected == 1) {
        return State::OneSelected;
    }
    const int row = m_devices->RowOfMac(m_hiddenByFilter);
    if (row >= 0 && !m_shown->mapFromSource(m_devices->index(row, 0)).isValid()) {
        return State::HiddenByFilter;
    }
    return State::NoneSelected;
}

// Of several selected recorders, the one last clicked (the current row) is the one the panel
// shows and Configuration opens.
QString DeviceListFlow::SelectedMac() const {
    const QItemSelectionModel* selection = m_list->selectionModel();
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty()) {
        return {};
    }
    const QModelIndex current = selection->currentIndex();
    if (rows.size() > 1 && current.isValid() && selection->isRowSelected(current.row())) {
        return current.siblingAtColumn(0).data(DeviceTableModel::MacRole).toString();
    }
    return rows.first().data(DeviceTableModel::MacRole).toString();
}

std::vector<DeviceView> DeviceListFlow::SelectedRows() const {
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<DeviceView> selected;
    for (const QModelIndex& shown : rows) {
        const int row = m_devices->RowOfMac(shown.data(DeviceTableModel::MacRole).toString());
        if (row >= 0) {
            selected.push_back(m_devices->Row(row));
        }
    }
    return selected;
}

void DeviceListFlow::ListEmptied() {
    m_devices->Clear();
    m_panel->Clear();
    Settle();
}

void DeviceListFlow::AddReplies(const std::vector<DeviceView>& rows, bool liveCount) {
    m_devices->OnReplies(rows);
    // A search the user did not ask for leaves the line as the last one left it until its end.
    if (liveCount) {
        ShowSearching();
    }
    Settle();
}

void DeviceListFlow::ShowSearching() {
    m_searchStatus->setText(SearchStatus::Searching(m_shown->rowCount()));
}

void DeviceListFlow::ShowSearchResult(const std::vector<InterfaceReport>& reports, std::uint16_t port) {
    const std::vector<DeviceView> listed = m_shown->ListedRows(*m_devices);
    if (listed.empty()) {
        m_searchStatus->setText(SearchStatus::NothingFound(reports, port));
    } else {
        m_searchStatus->setText(SearchStatus::Found(listed, reports));
    }
}

void DeviceListFlow::SearchEnded(const SearchFlow::Ended& ended, const QString& changed, bool complete) {
    // The recorder selected when the search started and not listed by it: its values are no
    // longer what it has, and no other recorder is picked in its place, where an Apply meant
    // for it would go.
    const QString& watched = ended.watchedMac;
    const bool gone = complete && !watched.isEmpty() && watched != changed && m_devices->RowOfMac(watched) < 0;
    if (gone) {
        m_panel->Clear();
    }
    if (!ended.background) {
        // A recorder picked while the rows came in stays picked.
        const QString picked = SelectedMac();
        if (!changed.isEmpty() || !picked.isEmpty() || !gone) {
            Select(!changed.isEmpty() ? changed : (!picked.isEmpty() ? picked : ended.macBeforeSearch),
                   !changed.isEmpty());
        }
    }
    if (!ended.sayAgain.isEmpty()) {
        m_message->Say(ended.sayAgain);
    }
    if (gone) {
        m_message->Say(tr("%1 no longer answers").arg(ended.watchedName));
    }
    Settle();
}

void DeviceListFlow::MessageIsAbout(const QString& mac) {
    m_panelMac = mac;
}

void DeviceListFlow::OnSelectionChanged() {
    const QString mac = SelectedMac();
    const int row = m_devices->RowOfMac(mac);
    // A message about one recorder, or about none being selected, goes with that selection.
    if (mac != m_panelMac) {
        m_message->clear();
        m_panelMac = mac;
    }
    if (mac.isEmpty() || row < 0) {
        m_panel->ShowDevice(nullptr);
    } else {
        m_panel->ShowDevice(&m_devices->Row(row));
    }
    Settle();
}

// A filter that hides the selected recorder takes it out of the panel as a search that no longer
// lists it does, and says so; the panel does not go on showing values for a row nobody sees.
// The line holds only as long as the filter hides the recorder.
void DeviceListFlow::OnFilterTextChanged(const QString& text) {
    const QString shown = SelectedMac();
    m_shown->SetFilterText(text);
    if (!shown.isEmpty() && SelectedMac().isEmpty()) {
        m_panel->Clear();
        m_hiddenByFilter = shown;
        m_message->SayDone(tr("The filter hides %1.").arg(m_devices->NameOf(shown)));
    } else if (const int row = m_devices->RowOfMac(m_hiddenByFilter);
               row >= 0 && m_shown->mapFromSource(m_devices->index(row, 0)).isValid()) {
        if (m_message->text() == tr("The filter hides %1.").arg(m_devices->NameOf(m_hiddenByFilter))) {
            m_message->clear();
        }
        m_hiddenByFilter.clear();
    }
    Settle();
}

// The recorder is found by its hardware address wherever the new search lists it; the first
// shown row stands in when it is not listed.
void DeviceListFlow::Select(const QString& mac, bool changed) {
    QModelIndex shown;
    const int row = m_devices->RowOfMac(mac);
    if (row >= 0) {
        const QModelIndex source = m_devices->index(row, 0);
        shown = m_shown->mapFromSource(source);
        // The recorder just changed may no longer match the filter typed for its old address.
        if (!shown.isValid() && changed && !m_filter->text().isEmpty()) {
            m_filter->clear();
            shown = m_shown->mapFromSource(source);
        }
    }
    if (!shown.isValid()) {
        shown = m_shown->index(0, 0);
    }
    if (!shown.isValid()) {
        return;
    }
    m_list->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(shown);
    if (m_list->window()->focusWidget() != m_filter) {
        m_list->setFocus(Qt::OtherFocusReason);
    }
}

void DeviceListFlow::Settle() {
    const State state = Current();
    if (state != m_announced) {
        m_announced = state;
        emit StateChanged(state);
    }
}

}  // namespace vexor
