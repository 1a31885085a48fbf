// The search: Refresh empties the list and starts the search session. Each reply becomes a row
// the moment it arrives; at the end the list follows the finished table, in its order, and the
// recorder selected before, or the one just changed, is selected again. The automatic
// refresh runs the same search without emptying the list first.

#include "window/main_window.h"

#include "models/device_table_model.h"
#include "window/change_controller.h"
#include "window/device_list_flow.h"
#include "window/message_line.h"
#include "window/search_flow.h"
#include "window/site_record_flow.h"

namespace vexor {

void MainWindow::Refresh() {
    if (IsBusy()) {
        // The automatic refresh is already searching: its end is treated as this search's.
        if (m_search->Busy() && m_change->Flow().Current() != ChangeFlow::State::Reporting &&
            m_searchFlow->Promote()) {
            UpdateWaitCursor();
            m_list->ShowSearching();
        }
        return;
    }
    StartSearch(false);
}

bool MainWindow::StartSearch(bool keepList) {
    if (m_close.Closing() || IsBusy()) {
        return false;
    }
    const QString selected = SelectedMac();
    const QString selectedName = m_devices->NameOf(selected);
    if (!keepList) {
        m_list->ListEmptied();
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
        m_list->ShowSearching();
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
    m_list->ShowSearchResult(reports, m_search->Options().port);
    // What the line said before this search was about the list as it was; a line said during
    // the search stays.
    if (!ended.messageBefore.isEmpty() && m_messageText->text() == ended.messageBefore) {
        m_messageText->clear();
    }
    const QString changed = m_change->TakeListed();
    m_list->SearchEnded(ended, changed, complete);
    emit SearchFinished();
    m_change->SearchEnded(changed);
}

}  // namespace vexor
