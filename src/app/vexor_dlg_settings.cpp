// The settings panel: the three address fields and the DHCP choice, filled from the selected
// list row.

#include "vexor_dlg.h"

#include "ipv4_field.h"

#include "discovery/accessors.h"
#include "workflow/text_ops.h"

#include <QComboBox>
#include <QTableWidget>

namespace vexor {

namespace {

quint32 PackedAddress(const QString& text) {
    // The list texts always have four parts; a shorter text leaves zeros where it has no part.
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    ParseAddressText(text.toStdString(), bytes);
    return (quint32{bytes[0]} << 24) | (quint32{bytes[1]} << 16) | (quint32{bytes[2]} << 8) | quint32{bytes[3]};
}

}  // namespace

QString CVexorDlg::ListText(int row, int column) const {
    if (row < 0 || row >= m_deviceList->rowCount()) {
        return {};
    }
    const QTableWidgetItem* item = m_deviceList->item(row, column);
    return item != nullptr ? item->text() : QString();
}

void CVexorDlg::OnDeviceSelectionChanged() {
    if (m_listUpdating) {
        return;
    }
    // Selected and focused at once, as the list view's item state 3; anything else is no row.
    const int current = m_deviceList->currentIndex().isValid() ? m_deviceList->currentIndex().row() : -1;
    const bool selected = current >= 0 && m_deviceList->selectionModel()->isRowSelected(current, QModelIndex());
    m_selectedRow = selected ? current : -1;
    if (m_selectedRow == -1) {
        return;
    }

    const QString ip = ListText(m_selectedRow, 1);
    ShowAddresses(ip, ListText(m_selectedRow, 2), ListText(m_selectedRow, 3));
    if (m_searcher.deviceCount == 0) {
        return;
    }

    // The recorder is found by its hardware address, never by the address text that several
    // recorders may share, and shows its own address mode: a PPPoE or no-mode recorder too,
    // by its DHCP byte, so the choice never carries over from the row selected before.
    const int i = m_searcher.FindIndexByMac(RowMac(m_selectedRow).toStdString());
    if (i >= 0) {
        const bool dhcp = m_searcher.records[static_cast<std::size_t>(i)].info[info::kDhcpEnabled] != 0;
        // Setting the index by program raises no activated(), as a user's choice would.
        m_dhcpCombo->setCurrentIndex(m_dhcpCombo->findData(dhcp ? 1 : 0));
    }
    UpdateAddressFields();
}

QString CVexorDlg::RowMac(int row) const {
    if (row < 0 || row >= m_deviceList->rowCount()) {
        return {};
    }
    const QTableWidgetItem* item = m_deviceList->item(row, 0);
    return item != nullptr ? item->data(Qt::UserRole).toString() : QString();
}

void CVexorDlg::ShowAddresses(const QString& ip, const QString& netmask, const QString& gateway) {
    m_ipAddress->SetAddress(PackedAddress(ip));
    m_netmask->SetAddress(PackedAddress(netmask));
    m_gateway->SetAddress(PackedAddress(gateway));
}

void CVexorDlg::OnDhcpChanged() {
    UpdateAddressFields();
}

void CVexorDlg::UpdateAddressFields() {
    // The choice is held as item data: 1 takes the address by DHCP, 0 keeps a static one.
    m_dhcp = m_dhcpCombo->currentData().toInt() == 0 ? 0 : 1;
    const bool staticAddress = m_dhcp == 0;
    m_ipAddress->setEnabled(staticAddress);
    m_netmask->setEnabled(staticAddress);
    m_gateway->setEnabled(staticAddress);
}

}  // namespace vexor
