#pragma once

#include "discovery/device_view.h"

#include <QSortFilterProxyModel>

#include <vector>

namespace vexor {

class DeviceTableModel;

// What the list shows of the published recorders: those of the accepted models that match the
// filter text, in the order of the column the user sorts by (the order of the replies until
// then). Addresses sort as numbers, and names as people read them: "cam 2" before "Cam 10".
class DeviceFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit DeviceFilterModel(QObject* parent = nullptr);

    // Only the recorders of the models the core lists by default (DeviceView::isRecorder).
    void SetRecordersOnly(bool only);
    bool Accepts(const DeviceView& row) const { return !m_recordersOnly || row.isRecorder; }
    // The rows of `devices` that the list shows when no filter text is typed: those of the
    // accepted models, in the table's order.
    std::vector<DeviceView> ListedRows(const DeviceTableModel& devices) const;
    // Part of a name, IP address, model or hardware address, in any case; the hardware address
    // also matches without its separators ("4e7a00" finds 02:4e:7a:00:00:01). Empty shows all.
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_filterText; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool m_recordersOnly = false;
    QString m_filterText;
    QString m_filterHex;  // the filter text without separators, when it could be part of a MAC
};

}  // namespace vexor
