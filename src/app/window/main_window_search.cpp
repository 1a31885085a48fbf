// The search: Refresh empties the list and starts the worker, which runs one search. Each reply
// becomes a row the moment it arrives; at the end the worker hands over the rows of the finished
// table, which the model then matches exactly, and the recorder selected before, or the one just
// changed, is selected again. The automatic refresh runs the same search without emptying the
// list first.

#include "window/main_window.h"

#include "models/device_filter_model.h"
#include "widgets/device_list_view.h"
#include "models/device_table_model.h"
#include "widgets/ipv4_field.h"
#include "window/search_status.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>
#include <utility>

namespace vexor {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(25);
// 125 pauses of 25 ms outlast the searcher's own 3000 ms.
constexpr int kMaxPolls = 125;

}  // namespace

void MainWindow::Refresh() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_running.load(std::memory_order_acquire) == 1 || m_searchThread.Exists()) {
        // The automatic refresh is already searching: its end is treated as this search's.
        if (m_backgroundSearch && m_changedMac.isEmpty()) {
            m_backgroundSearch = false;
            ShowSearchStatus(nullptr);
        }
        return;
    }
    StartSearchThread(false);
}

SearchOptions MainWindow::WithLiveHook(SearchOptions options) {
    options.onReply = [this](const LiveReply& reply) { PublishLive(reply); };
    return options;
}

// On a receive thread of the searcher. The row is made here, so that the UI thread only
// inserts it; the UI thread is rung once for all the rows that gather before it comes.
void MainWindow::PublishLive(const LiveReply& reply) {
    DeviceRow row = RowOfRecord(reply.record, reply.localAddress, m_searcher.options().charset);
    const std::lock_guard lock(m_liveLock);
    if (!m_liveOpen) {
        return;
    }
    m_liveRows.push_back(std::move(row));
    if (m_liveRows.size() == 1) {
        QMetaObject::invokeMethod(this, "OnLiveReplies", Qt::QueuedConnection);
    }
}

void MainWindow::OnLiveReplies() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<DeviceRow> rows;
    {
        const std::lock_guard lock(m_liveLock);
        rows.swap(m_liveRows);
    }
    if (rows.empty() || m_closing.load(std::memory_order_acquire) != 0) {
        return;
    }
    m_devices->AddOrUpdate(rows);
    // A search the user did not ask for leaves the line as the last one left it until its end.
    if (m_running.load(std::memory_order_acquire) != 0 && !m_backgroundSearch) {
        ShowSearchStatus(nullptr);
    }
}

void MainWindow::OnAutoRefreshToggled(bool on) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!on) {
        m_autoRefreshTimer->stop();
    } else if (m_initialised && !IsBusy()) {
        m_autoRefreshTimer->start();
    }
}

// A search the user did not ask for waits while anything else goes on: a change, a search, a
// message or prompt that is open, a window that is not shown.
void MainWindow::OnAutoRefreshTimer() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_autoRefresh->isChecked() || m_closing.load(std::memory_order_acquire) != 0) {
        return;
    }
    if (IsBusy() || m_searchThread.Exists() || m_openModal || !isVisible()) {
        m_autoRefreshTimer->start();
        return;
    }
    StartSearchThread(true);
}

// The rows the list shows when no filter text is typed: those of the accepted models.
std::vector<DeviceRow> MainWindow::ListedRows() const {
    std::vector<DeviceRow> rows;
    for (int i = 0; i < m_devices->rowCount(); ++i) {
        if (m_shownDevices->AcceptsModel(m_devices->Row(i).model)) {
            rows.push_back(m_devices->Row(i));
        }
    }
    return rows;
}

// Without reports: the search is still running.
void MainWindow::ShowSearchStatus(const std::vector<InterfaceReport>* reports) {
    const std::vector<DeviceRow> listed = ListedRows();
    if (reports == nullptr) {
        m_searchStatus->setText(SearchStatus::Searching(static_cast<int>(listed.size())));
    } else if (listed.empty()) {
        m_searchStatus->setText(SearchStatus::NothingFound(*reports, m_searcher.options().port));
    } else {
        m_searchStatus->setText(SearchStatus::Found(listed, *reports));
    }
}

bool MainWindow::StartSearchThread(bool keepList) {
    if (m_closing.load(std::memory_order_acquire) != 0) {
        return false;
    }
    // The last worker has handed over and released its handle; only its last steps remain.
    m_searchThread.Join();
    {
        const std::lock_guard lock(m_handOverLock);
        m_foundRows.reset();
        m_foundReports.clear();
    }
    {
        // Rows of an earlier search that the UI thread has not taken yet are of no use now.
        const std::lock_guard lock(m_liveLock);
        m_liveRows.clear();
    }
    m_autoRefreshTimer->stop();
    m_backgroundSearch = keepList;
    if (!keepList) {
        const QString selected = SelectedMac();
        if (!selected.isEmpty()) {
            m_macBeforeSearch = selected;
        }
        m_devices->Clear();
        m_ipAddress->ClearAddress();
        m_netmask->ClearAddress();
        m_gateway->ClearAddress();
        m_fieldsMac.clear();
    }

    // A search the user did not ask for goes on without the wait cursor.
    m_waitCursor.store(keepList ? 0 : 1, std::memory_order_release);
    m_running.store(1, std::memory_order_release);
    OnSetCursor();
    if (!keepList) {
        ShowSearchStatus(nullptr);
    }
    if (!m_searchThread.Start([this] { SearchWorker(); })) {
        // Without a worker nothing would ever clear the flags again.
        m_running.store(0, std::memory_order_release);
        m_waitCursor.store(0, std::memory_order_release);
        OnSetCursor();
        return false;
    }
    return true;
}

void MainWindow::SearchWorker() {
    std::vector<DeviceRow> rows;
    std::vector<InterfaceReport> reports;
    if (m_running.load(std::memory_order_acquire) != 0) {
        m_searcher.Start();
        for (int polls = 0; polls < kMaxPolls; ++polls) {
            std::this_thread::sleep_for(kPollPause);
            if (m_running.load(std::memory_order_acquire) == 0 || m_searcher.State() != Searching) {
                break;
            }
        }
        // The rows are made here, from the table the searcher has finished, so that the UI
        // thread only inserts them; an Exit stops the making where it finds it.
        if (m_running.load(std::memory_order_acquire) != 0 && m_searcher.State() == Done) {
            rows = RowsOfSearch(m_searcher, m_running);
            reports = m_searcher.InterfaceReports();
        }
    }
    {
        const std::lock_guard lock(m_handOverLock);
        m_foundRows = std::move(rows);
        m_foundReports = std::move(reports);
    }
    m_waitCursor.store(0, std::memory_order_release);
    m_searchThread.Release();
    m_running.store(0, std::memory_order_release);
    QMetaObject::invokeMethod(this, "OnSearchDone", Qt::QueuedConnection);
}

void MainWindow::OnSearchDone() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::optional<std::vector<DeviceRow>> rows;
    std::vector<InterfaceReport> reports;
    {
        const std::lock_guard lock(m_handOverLock);
        rows = std::exchange(m_foundRows, std::nullopt);
        reports = std::exchange(m_foundReports, {});
    }
    OnSetCursor();
    // Nothing to take: a later search has started since this one ended, and brings its own.
    if (!rows || m_closing.load(std::memory_order_acquire) != 0) {
        emit SearchFinished();
        return;
    }
    // The rows shown as the replies came become the finished table's, in its order.
    m_devices->SetRows(*rows);
    ShowSearchStatus(&reports);
    const bool background = std::exchange(m_backgroundSearch, false);
    const QString changed = std::exchange(m_changedMac, QString());
    if (!background) {
        // A recorder picked while the rows came in stays picked.
        const QString picked = SelectedMac();
        SelectAfterSearch(!changed.isEmpty() ? changed : (!picked.isEmpty() ? picked : m_macBeforeSearch),
                          !changed.isEmpty());
    }
    if (const QString said = std::exchange(m_afterSearch, QString()); !said.isEmpty()) {
        m_messageText->setText(said);
    }
    if (m_autoRefresh->isChecked()) {
        m_autoRefreshTimer->start();
    }
    emit SearchFinished();
    if (std::optional<ChangeOutcome> outcome = std::exchange(m_changeOutcome, std::nullopt);
        outcome && !changed.isEmpty()) {
        ReportChange(changed, *outcome);
    }
    if (std::exchange(m_applyAfterSearch, false)) {
        m_messageText->clear();
        StartApplyThread();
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
