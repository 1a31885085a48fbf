// The search: Refresh empties the list and starts the search session. Each reply becomes a row
// the moment it arrives; at the end the list follows the finished table, in its order, and the
// recorder selected before, or the one just changed, is selected again. The automatic
// refresh runs the same search without emptying the list first.

#include "window/main_window.h"

#include "window/message_line.h"

#include "models/device_filter_model.h"
#include "widgets/device_list_view.h"
#include "models/device_table_model.h"
#include "window/search_status.h"
#include "window/search_flow.h"
#include "window/settings_panel.h"
#include "window/site_record_flow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <utility>

namespace vexor {

void MainWindow::Refresh() {
    if (IsBusy()) {
        // The automatic refresh is already searching: its end is treated as this search's.
        if (m_search->Busy() && m_flow.Current() != ChangeFlow::State::Reporting && m_searchFlow->Promote()) {
            UpdateWaitCursor();
            ShowSearchStatus(nullptr);
        }
        return;
    }
    StartSearch(false);
}

void MainWindow::OnReplied(const std::vector<DeviceView>& rows) {
    if (m_close.Closing() || !m_search->Busy()) {
        return;
    }
    m_devices->OnReplies(rows);
    // A search the user did not ask for leaves the line as the last one left it until its end.
    if (SearchFlow::ShownIn(m_searchFlow->Current()).liveCount) {
        ShowSearchStatus(nullptr);
    }
}

// Without reports: the search is still running, and the count is of the rows the list shows,
// filtered or not.
void MainWindow::ShowSearchStatus(const std::vector<InterfaceReport>* reports) {
    if (reports == nullptr) {
        m_searchStatus->setText(SearchStatus::Searching(m_shownDevices->rowCount()));
        return;
    }
    const std::vector<DeviceView> listed = m_shownDevices->ListedRows(*m_devices);
    if (listed.empty()) {
        m_searchStatus->setText(SearchStatus::NothingFound(*reports, m_search->Options().port));
    } else {
        m_searchStatus->setText(SearchStatus::Found(listed, *reports));
    }
}

bool MainWindow::StartSearch(bool keepList) {
    if (m_close.Closing() || IsBusy()) {
        return false;
    }
    const QString selected = SelectedMac();
    const QString selectedName = m_devices->NameOf(selected);
    if (!keepList) {
        m_devices->Clear();
        m_settingsPanel->Clear();
        // The list is filled anew: a record of it waits for this search's end.
        m_siteRecord->ListEmptied();
    }
    if (!m_search->Start()) {
        return false;
    }
    m_searchFlow->Begin(keepList, selected, selectedName, m_messageText->text());
    // A search the user did not ask for goes on without the wait cursor.
    UpdateWaitCursor();
    if (!keepList) {
        ShowSearchStatus(nullptr);
    }
    return true;
}

void MainWindow::OnSearchFinished(bool complete, const std::vector<InterfaceReport>& reports) {
    UpdateWaitCursor();
    if (m_close.Closing()) {
        emit SearchFinished();
        return;
    }
    const SearchFlow::Ended ended = m_searchFlow->End();
    // The rows shown as the replies came become the finished table's, in its order; a search
    // that could not run lists nothing.
    m_devices->OnSearchDone(complete ? ViewsOfSearch(m_search->Searcher()) : std::vector<DeviceView>{});
    m_siteRecord->SearchEnded(complete ? std::optional<SiteSnapshot>(SnapshotOfSearch(m_search->Searcher()))
                                       : std::nullopt);
    ShowSearchStatus(&reports);
    // What the line said before this search was about the list as it was; a line said during
    // the search stays.
    if (!ended.messageBefore.isEmpty() && m_messageText->text() == ended.messageBefore) {
        m_messageText->clear();
    }
    const QString changed = m_flow.TakeListed();
    UpdatePanelLock();
    // The recorder selected when the search started and not listed by it: its values are no
    // longer what it has, and no other recorder is picked in its place, where an Apply meant
    // for it would go.
    const QString& watched = ended.watchedMac;
    const bool gone = complete && !watched.isEmpty() && watched != changed && m_devices->RowOfMac(watched) < 0;
    if (gone) {
        m_settingsPanel->Clear();
    }
    if (!ended.background) {
        // A recorder picked while the rows came in stays picked.
        const QString picked = SelectedMac();
        if (!changed.isEmpty() || !picked.isEmpty() || !gone) {
            SelectAfterSearch(!changed.isEmpty() ? changed : (!picked.isEmpty() ? picked : ended.macBeforeSearch),
                              !changed.isEmpty());
        }
    }
    if (!ended.sayAgain.isEmpty()) {
        m_messageText->Say(ended.sayAgain);
    }
    if (gone) {
        m_messageText->Say(tr("%1 no longer answers").arg(ended.watchedName));
    }
    emit SearchFinished();
    if (std::optional<ChangeOutcome> outcome = m_flow.TakeOutcome();
        outcome && !changed.isEmpty()) {
        ReportChange(changed, *outcome);
    }
    if (m_flow.TakeWaitForSearch()) {
        m_messageText->clear();
        StartChange();
        UpdatePanelLock();
    }
}

// A filter that hides the selected recorder takes it out of the panel as a search that no longer
// lists it does, and says so; the panel does not go on showing values for a row nobody sees.
// The line holds only as long as the filter hides the recorder.
void MainWindow::OnFilterTextChanged(const QString& text) {
    const QString shown = SelectedMac();
    m_shownDevices->SetFilterText(text);
    if (!shown.isEmpty() && SelectedMac().isEmpty()) {
        m_settingsPanel->Clear();
        m_hiddenByFilter = shown;
        m_messageText->SayDone(tr("The filter hides %1.").arg(m_devices->NameOf(shown)));
    } else if (const int row = m_devices->RowOfMac(m_hiddenByFilter);
               row >= 0 && m_shownDevices->mapFromSource(m_devices->index(row, 0)).isValid()) {
        if (m_messageText->text() == tr("The filter hides %1.").arg(m_devices->NameOf(m_hiddenByFilter))) {
            m_messageText->clear();
        }
        m_hiddenByFilter.clear();
    }
}

// The recorder is found by its hardware address wherever the new search lists it; the first
// shown row stands in when it is not listed.
void MainWindow::SelectAfterSearch(const QString& mac, bool changed) {
    QModelIndex shown;
    const int row = m_devices->RowOfMac(mac);
    if (row >= 0) {
        const QModelIndex source = m_devices->index(row, 0);
        shown = m_shownDevices->mapFromSource(source);
        // The recorder just changed may no longer match the filter typed for its old address.
        if (!shown.isValid() && changed && !m_filterEdit->text().isEmpty()) {
            m_filterEdit->clear();
            shown = m_shownDevices->mapFromSource(source);
        }
    }
    if (!shown.isValid()) {
        shown = m_shownDevices->index(0, 0);
    }
    if (!shown.isValid()) {
        return;
    }
    m_deviceList->selectionModel()->setCurrentIndex(shown,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_deviceList->scrollTo(shown);
    if (focusWidget() != m_filterEdit) {
        m_deviceList->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vexor
