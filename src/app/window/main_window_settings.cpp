// The selection: which recorders are picked, and the settings panel that shows the one picked
// last.

#include "window/main_window.h"

#include "window/message_line.h"

#include "widgets/device_list_view.h"
#include "models/device_table_model.h"
#include "window/settings_panel.h"

#include <QItemSelectionModel>
#include <QLabel>

#include <algorithm>

namespace vexor {

// Of several selected recorders, the one last clicked (the current row) is the one the panel
// shows and Configuration opens.
QString MainWindow::SelectedMac() const {
    const QItemSelectionModel* selection = m_deviceList->selectionModel();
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

std::vector<DeviceView> MainWindow::SelectedRows() const {
    QModelIndexList rows = m_deviceList->selectionModel()->selectedRows();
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

void MainWindow::OnDeviceSelectionChanged() {
    const QString mac = SelectedMac();
    const int row = m_devices->RowOfMac(mac);
    // A message about one recorder, or about none being selected, goes with that selection.
    if (mac != m_panelMac) {
        m_messageText->clear();
        m_panelMac = mac;
    }
    if (mac.isEmpty() || row < 0) {
        m_settingsPanel->ShowDevice(nullptr);
        return;
    }
    m_settingsPanel->ShowDevice(&m_devices->Row(row));
}

}  // namespace vexor
