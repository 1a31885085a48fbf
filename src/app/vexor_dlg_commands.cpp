// The buttons that belong neither to discovery nor to the settings change: Configuration opens
// the device's web pages, About shows the About box, Exit stops the work and closes the window.

#include "vexor_dlg.h"

#include "about_dlg.h"

#include "discovery/accessors.h"

#include <QDesktopServices>
#include <QTableWidget>
#include <QUrl>

#include <chrono>
#include <thread>

namespace vexor {

namespace {

constexpr auto kExitPause = std::chrono::milliseconds(1000);
constexpr auto kWorkerWait = std::chrono::milliseconds(2000);

}  // namespace

void CVexorDlg::OnConfiguration() {
    if (m_selectedRow < 0) {
        return;
    }
    // A new search empties the list without touching m_selectedRow; a row that is gone has no
    // address to open.
    if (m_selectedRow >= m_deviceList->rowCount()) {
        return;
    }
    m_selectedIp = ListText(m_selectedRow, 1);

    const int i = m_searcher.FindIndexByMac(RowMac(m_selectedRow).toStdString());
    const std::string port = i >= 0 ? GetWebPortText(i, m_searcher) : std::string();
    const QString suffix =
        port.empty() || port == "80" ? QString() : QStringLiteral(":") + QString::fromStdString(port);
    const QString address = m_selectedIp + suffix;
    // The address itself has no scheme; the desktop's browser needs one to know what to open.
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + address));
}

void CVexorDlg::OnAbout() {
    CAboutDlg about(this);
    RunModal(about);
}

void CVexorDlg::OnExit() {
    const bool wasRunning = m_running.load(std::memory_order_acquire) != 0;
    m_closing.store(1, std::memory_order_release);
    if (m_change) {
        m_change->Cancel();
    }
    if (wasRunning) {
        std::this_thread::sleep_for(kExitPause);
    }
    m_running.store(0, std::memory_order_release);
    // From here a worker's call to this thread is refused, so these waits cannot deadlock.
    m_uiCalls.Close();
    if (m_searchThread.Joinable()) {
        m_uiCalls.WaitUntil([this] { return m_searchThread.Ended(); }, kWorkerWait);
    }
    if (m_applyThread.Joinable()) {
        m_uiCalls.WaitUntil([this] { return m_applyThread.Ended(); }, kWorkerWait);
    }
    reject();
}

}  // namespace vexor
