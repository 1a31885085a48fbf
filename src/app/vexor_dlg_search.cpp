// The search: Refresh empties the list and starts the worker, which runs one search and hands
// the rows of its finished table to the UI thread; there they fill the model, and the recorder
// selected before, or the one just changed, is selected again.

#include "vexor_dlg.h"

#include "device_filter_model.h"
#include "device_list_view.h"
#include "device_table_model.h"
#include "ipv4_field.h"

#include <QLineEdit>
#include <QThread>

#include <chrono>
#include <thread>
#include <utility>

namespace vexor {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(25);
// 125 pauses of 25 ms outlast the searcher's own 3000 ms.
constexpr int kMaxPolls = 125;

}  // namespace

void CVexorDlg::Refresh() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_running.load(std::memory_order_acquire) == 1 || m_searchThread.Exists()) {
        return;
    }
    StartSearchThread();
}

bool CVexorDlg::StartSearchThread() {
    if (m_closing.load(std::memory_order_acquire) != 0) {
        return false;
    }
    // The last worker has handed over and released its handle; only its last steps remain.
    m_searchThread.Join();
    {
        const std::lock_guard lock(m_handOverLock);
        m_foundRows.reset();
    }
    const QString selected = SelectedMac();
    if (!selected.isEmpty()) {
        m_macBeforeSearch = selected;
    }
    m_devices->Clear();
    m_ipAddress->ClearAddress();
    m_netmask->ClearAddress();
    m_gateway->ClearAddress();

    m_waitCursor.store(1, std::memory_order_release);
    m_running.store(1, std::memory_order_release);
    OnSetCursor();
    if (!m_searchThread.Start([this] { SearchWorker(); })) {
        // Without a worker nothing would ever clear the flags again.
        m_running.store(0, std::memory_order_release);
        m_waitCursor.store(0, std::memory_order_release);
        OnSetCursor();
        return false;
    }
    return true;
}

void CVexorDlg::SearchWorker() {
    std::vector<DeviceRow> rows;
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
        }
    }
    {
        const std::lock_guard lock(m_handOverLock);
        m_foundRows = std::move(rows);
    }
    m_waitCursor.store(0, std::memory_order_release);
    m_searchThread.Release();
    m_running.store(0, std::memory_order_release);
    QMetaObject::invokeMethod(this, "OnSearchDone", Qt::QueuedConnection);
}

void CVexorDlg::OnSearchDone() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::optional<std::vector<DeviceRow>> rows;
    {
        const std::lock_guard lock(m_handOverLock);
        rows = std::exchange(m_foundRows, std::nullopt);
    }
    OnSetCursor();
    // Nothing to take: a later search has started since this one ended, and brings its own.
    if (!rows || m_closing.load(std::memory_order_acquire) != 0) {
        emit SearchFinished();
        return;
    }
    m_devices->AddOrUpdate(*rows);
    const QString changed = std::exchange(m_changedMac, QString());
    SelectAfterSearch(changed.isEmpty() ? m_macBeforeSearch : changed, !changed.isEmpty());
    emit SearchFinished();
    if (!changed.isEmpty()) {
        ReportChange(changed);
    }
}

// The recorder is found by its hardware address wherever the new search lists it; the first
// shown row stands in when it is not listed.
void CVexorDlg::SelectAfterSearch(const QString& mac, bool changed) {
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
