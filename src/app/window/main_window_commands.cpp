// The buttons that belong neither to discovery nor to the settings change: Configuration opens
// the recorder's web pages, About shows the About box, Exit stops the work and closes the window.

#include "window/main_window.h"

#include "dialogs/about_dialog.h"
#include "models/device_table_model.h"

#include <QDesktopServices>
#include <QLabel>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <thread>

namespace vexor {

namespace {

constexpr auto kExitPause = std::chrono::milliseconds(1000);
constexpr auto kWorkerWait = std::chrono::milliseconds(2000);
constexpr auto kWaitStep = std::chrono::milliseconds(5);

// Waits at most `bound` for the worker's body to return.
void WaitEnded(const WorkerThread& worker, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (worker.Joinable() && !worker.Ended() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kWaitStep);
    }
}

}  // namespace

void MainWindow::OnConfiguration() {
    Q_ASSERT(QThread::currentThread() == thread());
    const int row = m_devices->RowOfMac(SelectedMac());
    if (row < 0) {
        m_messageText->setText(tr("Select a recorder in the list first."));
        return;
    }
    const DeviceRow& device = m_devices->Row(row);
    const QString suffix =
        device.webPort.isEmpty() || device.webPort == QLatin1String("80") ? QString() : u':' + device.webPort;
    // The address itself has no scheme; the desktop's browser needs one to know what to open.
    const QUrl url(QStringLiteral("http://") + device.ip + suffix);
    if (!QDesktopServices::openUrl(url)) {
        m_messageText->setText(tr("No web browser could be started for %1.").arg(url.toString()));
    }
}

void MainWindow::OnAbout() {
    Q_ASSERT(QThread::currentThread() == thread());
    AboutDialog about(this);
    RunModal(about);
}

void MainWindow::OnExit() {
    Q_ASSERT(QThread::currentThread() == thread());
    const bool wasRunning = m_running.load(std::memory_order_acquire) != 0;
    m_closing.store(1, std::memory_order_release);
    if (m_change) {
        m_change->Cancel();
    }
    // A running worker gets a moment to reach its end by itself, then is told to stop; the
    // close does not wait on one that takes longer.
    if (wasRunning) {
        std::this_thread::sleep_for(kExitPause);
    }
    m_running.store(0, std::memory_order_release);
    WaitEnded(m_searchThread, kWorkerWait);
    WaitEnded(m_applyThread, kWorkerWait);
    reject();
}

}  // namespace vexor
