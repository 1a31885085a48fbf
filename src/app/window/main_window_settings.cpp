// The settings panel: the three address fields and the DHCP choice, filled from the selected
// recorder.

#include "window/main_window.h"

#include "widgets/device_list_view.h"
#include "models/device_table_model.h"
#include "widgets/ipv4_field.h"

#include "platform/ipv4.h"

#include <QComboBox>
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

std::vector<DeviceRow> MainWindow::SelectedRows() const {
    QModelIndexList rows = m_deviceList->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<DeviceRow> selected;
    for (const QModelIndex& shown : rows) {
        const int row = m_devices->RowOfMac(shown.data(DeviceTableModel::MacRole).toString());
        if (row >= 0) {
            selected.push_back(m_devices->Row(row));
        }
    }
    return selected;
}

void MainWindow::OnDeviceSelectionChanged() {
    // With no recorder selected the panel keeps what it shows, and the next one selected, the
    // same one again included, fills it.
    const QString mac = SelectedMac();
    const int row = m_devices->RowOfMac(mac);
    if (mac.isEmpty() || row < 0) {
        m_fieldsMac.clear();
        return;
    }
    if (mac != m_panelMac) {
        m_messageText->clear();
        m_panelMac = mac;
    }
    // The selection model reports a change also when rows above the selected one vanish or the
    // rows are sorted anew, with the same recorder still selected: what is typed for it stays.
    if (mac == m_fieldsMac) {
        return;
    }
    m_fieldsMac = mac;
    const DeviceRow& device = m_devices->Row(row);
    ShowAddresses(device);
    // A PPPoE or no-mode recorder shows its own DHCP byte too, so the choice never carries over
    // from the recorder selected before. Set by program, the choice raises no activated().
    m_dhcpCombo->setCurrentIndex(m_dhcpCombo->findData(device.dhcp ? 1 : 0));
    UpdateAddressFields();
}

void MainWindow::ShowAddresses(const DeviceRow& row) {
    m_ipAddress->SetAddress(row.ipValue);
    m_netmask->SetAddress(row.netmaskValue);
    m_gateway->SetAddress(row.gatewayValue);
}

void MainWindow::OnDhcpChanged() {
    UpdateAddressFields();
}

bool MainWindow::DhcpChosen() const {
    return m_dhcpCombo->currentData().toInt() != 0;
}

void MainWindow::UpdateAddressFields() {
    const bool staticAddress = !DhcpChosen();
    m_ipAddress->setEnabled(staticAddress);
    m_netmask->setEnabled(staticAddress);
    m_gateway->setEnabled(staticAddress);
}

NewSettings MainWindow::ReadAddressFields() const {
    NewSettings settings;
    settings.dhcp = DhcpChosen();
    settings.ip = Ipv4::FromHost(m_ipAddress->GetAddress()).Bytes();
    settings.netmask = Ipv4::FromHost(m_netmask->GetAddress()).Bytes();
    settings.gateway = Ipv4::FromHost(m_gateway->GetAddress()).Bytes();
    return settings;
}

}  // namespace vexor
