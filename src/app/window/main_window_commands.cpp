// The buttons that belong neither to discovery nor to the settings change: Configuration opens
// the recorder's web pages, About shows the About box. Exit is the dialog's reject (done()).

#include "window/main_window.h"

#include "window/message_line.h"

#include "dialogs/about_dialog.h"
#include "discovery/device_view.h"
#include "models/device_table_model.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace vexor {

void MainWindow::OnConfiguration() {
    const int row = m_devices->RowOfMac(SelectedMac());
    if (row < 0) {
        m_messageText->Say(tr("Select a recorder in the list first."));
        return;
    }
    const DeviceView& device = m_devices->Row(row);
    // Port 0 is no port a browser can reach: the recorder does not say where its pages are.
    if (device.webPort == 0) {
        m_messageText->Say(tr("%1 reported no web port, so its web pages cannot be opened.")
                               .arg(m_devices->NameOf(SelectedMac())));
        return;
    }
    const QUrl url(QString::fromStdString(WebAddress(device.ip, device.webPort)));
    if (!QDesktopServices::openUrl(url)) {
        m_messageText->Say(tr("No web browser could be started for %1.").arg(url.toString()));
    }
}

void MainWindow::OnAbout() {
    AboutDialog about(this);
    RunModal(about);
}

}  // namespace vexor
