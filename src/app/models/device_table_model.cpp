#include "models/device_table_model.h"

#include <QThread>

namespace vexor {

DeviceTableModel::DeviceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        return {};
    }
    const DeviceRow& row = Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return DisplayText(row, index.column());
        case MacRole:
            return row.mac;
        case SortRole:
            return SortKey(row, index.column());
        case RecorderRole:
            return row.recorder;
        case Qt::ToolTipRole:
            if (index.column() == Protocol && row.protocolVersion == 1) {
                return tr("This recorder takes the user name and password unencrypted.");
            }
            return {};
        default:
            return {};
    }
}

QVariant DeviceTableModel::DisplayText(const DeviceRow& row, int column) const {
    switch (column) {
        case Name:
            return row.name;
        case Ip:
            return row.ip;
        case Netmask:
            return row.netmask;
        case Gateway:
            return row.gateway;
        case Mac:
            return row.mac;
        case Model:
            return row.model;
        case AddressMode:
            if (row.mode == QLatin1String("DHCP")) return tr("DHCP");
            if (row.mode == QLatin1String("Static IP")) return tr("Static IP");
            if (row.mode == QLatin1String("PPPoE")) return tr("PPPoE");
            return row.mode;
        case Protocol:
            return row.protocolVersion == 1 ? tr("1 (login unencrypted)") : QString::number(row.protocolVersion);
        case WebPort:
            return row.webPort;
        case Interface:
            return row.interfaceAddress;
        default:
            return {};
    }
}

QVariant DeviceTableModel::SortKey(const DeviceRow& row, int column) const {
    switch (column) {
        case Ip:
            return row.ipValue;
        case Netmask:
            return row.netmaskValue;
        case Gateway:
            return row.gatewayValue;
        case Protocol:
            return row.protocolVersion;
        case WebPort:
            return row.webPortValue;
        default:
            return DisplayText(row, column);
    }
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
        case Name:
            return tr("Name");
        case Ip:
            return tr("IP");
        case Netmask:
            return tr("Netmask");
        case Gateway:
            return tr("Gateway");
        case Mac:
            return tr("MAC");
        case Model:
            return tr("Model");
        case AddressMode:
            return tr("Address mode");
        case Protocol:
            return tr("Protocol");
        case WebPort:
            return tr("Web port");
        case Interface:
            return tr("Interface");
        default:
            return {};
    }
}

void DeviceTableModel::Clear() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_rowOfMac.clear();
    endResetModel();
}

void DeviceTableModel::AddOrUpdate(const std::vector<DeviceRow>& rows) {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<DeviceRow> added;
    QHash<QString, std::size_t> addedIndex;
    for (const DeviceRow& row : rows) {
        if (const int existing = RowOfMac(row.mac); existing >= 0) {
            // Replies repeat what the row shows; only a change is worth redrawing and resorting.
            if (m_rows[static_cast<std::size_t>(existing)] != row) {
                m_rows[static_cast<std::size_t>(existing)] = row;
                emit dataChanged(index(existing, 0), index(existing, ColumnCount - 1));
            }
        } else if (const auto it = addedIndex.constFind(row.mac); it != addedIndex.cend()) {
            added[*it] = row;
        } else {
            addedIndex.insert(row.mac, added.size());
            added.push_back(row);
        }
    }
    if (added.empty()) {
        return;
    }
    // One insertion for the whole batch: a table of thousands arrives at once after a search.
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    for (DeviceRow& row : added) {
        m_rowOfMac.insert(row.mac, rowCount());
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

void DeviceTableModel::SetRows(const std::vector<DeviceRow>& given) {
    Q_ASSERT(QThread::currentThread() == thread());
    // A recorder named twice keeps its first place and its last values, as AddOrUpdate does.
    std::vector<DeviceRow> rows;
    QHash<QString, int> wanted;
    for (const DeviceRow& row : given) {
        if (const auto it = wanted.constFind(row.mac); it != wanted.cend()) {
            rows[static_cast<std::size_t>(*it)] = row;
        } else {
            wanted.insert(row.mac, static_cast<int>(rows.size()));
            rows.push_back(row);
        }
    }
    // Gone recorders leave from the bottom up, so that the rows still to remove keep their
    // numbers; a run of neighbours goes at once.
    for (int last = rowCount() - 1; last >= 0;) {
        if (wanted.contains(Row(last).mac)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wanted.contains(Row(first - 1).mac)) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
    RebuildIndex();
    AddOrUpdate(rows);

    bool inOrder = true;
    for (std::size_t i = 0; i < m_rows.size() && inOrder; ++i) {
        inOrder = m_rows[i].mac == rows[i].mac;
    }
    if (inOrder) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(wanted.value(Row(old.row()).mac), old.column()));
    }
    std::vector<DeviceRow> ordered(m_rows.size());
    for (DeviceRow& row : m_rows) {
        ordered[static_cast<std::size_t>(wanted.value(row.mac))] = std::move(row);
    }
    m_rows = std::move(ordered);
    RebuildIndex();
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DeviceTableModel::RebuildIndex() {
    m_rowOfMac.clear();
    for (int i = 0; i < rowCount(); ++i) {
        m_rowOfMac.insert(Row(i).mac, i);
    }
}

int DeviceTableModel::RowOfMac(const QString& mac) const {
    return m_rowOfMac.value(mac, -1);
}

}  // namespace vexor
