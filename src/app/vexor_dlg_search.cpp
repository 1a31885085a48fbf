// The search worker: empties the list, runs one search and lists the devices whose model
// carries the accepted prefix.

#include "vexor_dlg.h"

#include "ipv4_field.h"

#include "discovery/accessors.h"

#include <QTableWidget>

#include <chrono>
#include <thread>
#include <vector>

namespace vexor {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(25);
// 125 pauses of 25 ms outlast the searcher's own 3000 ms.
constexpr int kMaxPolls = 125;

struct DeviceRow {
    QString name;
    QString ip;
    QString netmask;
    QString gateway;
    QString mac;
};

}  // namespace

void CVexorDlg::Refresh() {
    if (m_running.load(std::memory_order_acquire) == 1 || m_searchThread.Exists()) {
        return;
    }
    StartSearchThread();
}

bool CVexorDlg::StartSearchThread() {
    if (m_closing.load(std::memory_order_acquire) != 0) {
        return false;
    }
    JoinEnded(m_searchThread);
    m_waitCursor.store(1, std::memory_order_release);
    m_running.store(1, std::memory_order_release);
    OnSetCursor();
    if (!m_searchThread.Start([this] { SearchWorker(); }, [this] { m_uiCalls.Notify(); })) {
        // Without a worker nothing would ever clear the flags again.
        m_running.store(0, std::memory_order_release);
        m_waitCursor.store(0, std::memory_order_release);
        OnSetCursor();
        return false;
    }
    return true;
}

void CVexorDlg::SearchWorker() {
    if (m_running.load(std::memory_order_acquire) != 0) {
        RunOnUiThread([this] {
            m_listUpdating = true;
            m_deviceList->setRowCount(0);
            m_listUpdating = false;
            m_ipAddress->ClearAddress();
            m_netmask->ClearAddress();
            m_gateway->ClearAddress();
        });

        m_searcher.Start();

        for (int polls = 0;;) {
            if (m_running.load(std::memory_order_acquire) == 0) {
                break;
            }
            std::this_thread::sleep_for(kPollPause);
            if (m_running.load(std::memory_order_acquire) == 0 || m_searcher.State() != Searching) {
                break;
            }
            if (++polls >= kMaxPolls) {
                break;
            }
        }

        if (m_running.load(std::memory_order_acquire) != 0 && m_searcher.State() == Done) {
            FillDeviceList();
        }
    }

    m_waitCursor.store(0, std::memory_order_release);
    RunOnUiThread([this] { OnSetCursor(); });
    m_uiCalls.Post(WM_SEARCH_DONE);
    m_searchThread.Release();
    m_running.store(0, std::memory_order_release);
}

// The rows are made here, from the table the searcher has finished, and go into the list in one
// call to the UI thread: one call per row made a big fleet crawl. m_running is still tested
// before each record, so an Exit stops the listing where it finds it.
void CVexorDlg::FillDeviceList() {
    std::vector<DeviceRow> rows;
    for (int i = 0; i < m_searcher.deviceCount; ++i) {
        if (m_running.load(std::memory_order_acquire) == 0) {
            break;
        }
        const DeviceRecord& record = m_searcher.records[static_cast<std::size_t>(i)];
        if (record.isUnique == 0) {
            continue;
        }
        if (QString::fromStdString(GetModelName(i, m_searcher)).left(3) != m_modelPrefix) {
            continue;
        }
        rows.push_back({QString::fromStdString(GetDeviceName(i, m_searcher)),
                        QString::fromStdString(GetIpText(i, m_searcher)),
                        QString::fromStdString(GetNetmaskText(i, m_searcher)),
                        QString::fromStdString(GetGatewayText(i, m_searcher)),
                        QString::fromStdString(GetMacText(i, m_searcher))});
    }
    if (rows.empty()) {
        return;
    }

    RunOnUiThread([this, &rows] {
        // Nothing else changes m_running while this thread is busy here, so one look serves for
        // every row.
        if (m_running.load(std::memory_order_acquire) == 0) {
            return;
        }
        m_listUpdating = true;
        m_deviceList->setUpdatesEnabled(false);
        const int first = m_deviceList->rowCount();
        m_deviceList->setRowCount(first + static_cast<int>(rows.size()));
        for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
            const DeviceRow& row = rows[static_cast<std::size_t>(k)];
            // The row is a recorder, known by its hardware address from here to the request.
            auto* name = new QTableWidgetItem(row.name);
            name->setData(Qt::UserRole, row.mac);
            m_deviceList->setItem(first + k, 0, name);
            m_deviceList->setItem(first + k, 1, new QTableWidgetItem(row.ip));
            m_deviceList->setItem(first + k, 2, new QTableWidgetItem(row.netmask));
            m_deviceList->setItem(first + k, 3, new QTableWidgetItem(row.gateway));
        }
        m_deviceList->setUpdatesEnabled(true);
        m_listUpdating = false;
    });
}

}  // namespace vexor
