#pragma once

#include "models/device_row.h"

#include <QAbstractTableModel>
#include <QHash>

#include <vector>

namespace vexor {

// The recorders a search has published, one row each, known by hardware address. Rows come in
// as a finished table or, one by one, as replies arrive: a recorder seen again is brought up to
// date in its row, a new one is added at the end.
class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Ip, Netmask, Gateway, Mac, Model, AddressMode, Protocol, WebPort, Interface, ColumnCount };
    enum Role {
        MacRole = Qt::UserRole,  // the row's hardware address, in every column
        SortRole,                // numbers for the address, port and protocol columns
        RecorderRole,            // whether the row is of the models listed by default, in every column
    };

    explicit DeviceTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Clear();
    void AddOrUpdate(const std::vector<DeviceRow>& rows);
    // The model becomes exactly `rows`, in their order: rows of other recorders go, the rest
    // are brought up to date, added and put in order in place, so that a selection and the
    // scroll position survive.
    void SetRows(const std::vector<DeviceRow>& rows);
    // -1 when no row has that hardware address.
    int RowOfMac(const QString& mac) const;
    // Valid for 0 <= row < rowCount().
    const DeviceRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

private:
    QVariant DisplayText(const DeviceRow& row, int column) const;
    QVariant SortKey(const DeviceRow& row, int column) const;
    void RebuildIndex();

    std::vector<DeviceRow> m_rows;
    QHash<QString, int> m_rowOfMac;
};

}  // namespace vexor
