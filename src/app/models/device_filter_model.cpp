/*
 * Filters and sorts the device table for display without changing it. A row must pass the recorder
 * switch first and then match the typed text, which is compared with the texts the table displays
 * and, when it could be part of a hardware address, with the address stripped of its colons.
 * Sorting asks the source for its sort role: numbers go to Qt's own comparison, strings to a
 * natural one. Each setter that changes a condition has the rows filtered again.
 */
#include "models/device_filter_model.h"

#include "models/device_table_model.h"

namespace vexor {

namespace {

// Drops separators and lowercases the rest: "4E-7a" becomes "4e7a". One character that is neither
// a digit nor a to f makes the result empty, so "cam" is not tried as a hardware address.
QString BareHex(const QString& text) {
    QString bare;
    for (const QChar c : text) {
        if (c == u':' || c == u'-' || c == u'.') {
            continue;
        }
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) {
            return {};
        }
        bare.append(c.toLower());
    }
    return bare;
}

QStringView WithoutLeadingZeros(QStringView number) {
    // The last digit is kept, so "000" becomes "0" and not an empty number.
    while (number.size() > 1 && number.front() == u'0') {
        number = number.mid(1);
    }
    return number;
}

// Runs of digits compare as numbers, the rest without regard to case: "cam 2" < "Cam 10".
int NaturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit()) ++i;
            while (j < b.size() && b[j].isDigit()) ++j;
            const QStringView numberA = WithoutLeadingZeros(a.mid(startA, i - startA));
            const QStringView numberB = WithoutLeadingZeros(b.mid(startB, j - startB));
            // Without leading zeros the longer number is the larger, so 2 comes before 10 by
            // length alone. Numbers of equal length compare digit by digit as text, which no
            // number of digits can overflow.
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size() ? -1 : 1;
            }
            if (const int order = numberA.compare(numberB); order != 0) {
                return order;
            }
            continue;
        }
        const char16_t left = a[i].toCaseFolded().unicode();
        const char16_t right = b[j].toCaseFolded().unicode();
        if (left != right) {
            return left < right ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text has run out: the shorter remainder sorts first, so "cam" comes before "cam 2".
    const qsizetype restA = a.size() - i;
    const qsizetype restB = b.size() - j;
    return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

}  // namespace

DeviceFilterModel::DeviceFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(DeviceTableModel::SortRole);
}

void DeviceFilterModel::SetRecordersOnly(bool only) {
    m_recordersOnly = only;
    invalidateRowsFilter();
}

void DeviceFilterModel::SetFilterText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_filterText) {
        return;
    }
    m_filterText = trimmed;
    // Worked out once here, since the filter runs for every row.
    m_filterHex = BareHex(trimmed);
    invalidateRowsFilter();
}

bool DeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QAbstractItemModel* source = sourceModel();
    const auto text = [&](int column) {
        return source->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
    };
    const QString model = text(DeviceTableModel::Model);
    // The switch is tested before the text, so a matching text does not bring back a device it
    // hides.
    if (m_recordersOnly && !source->index(sourceRow, 0, sourceParent).data(DeviceTableModel::RecorderRole).toBool()) {
        return false;
    }
    if (m_filterText.isEmpty()) {
        return true;
    }
    const QString mac = text(DeviceTableModel::Mac);
    if (text(DeviceTableModel::Name).contains(m_filterText, Qt::CaseInsensitive) ||
        text(DeviceTableModel::Ip).contains(m_filterText) || model.contains(m_filterText, Qt::CaseInsensitive) ||
        mac.contains(m_filterText, Qt::CaseInsensitive)) {
        return true;
    }
    // An empty m_filterHex must be ruled out, because every string contains the empty one and each
    // row would match.
    return !m_filterHex.isEmpty() && QString(mac).remove(u':').contains(m_filterHex, Qt::CaseInsensitive);
}

bool DeviceFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        const QString first = a.toString();
        const QString second = b.toString();
        const int order = NaturalCompare(first, second);
        // "cam 007" and "cam 7" are equal to NaturalCompare; the plain comparison then settles
        // their order, so only identical texts count as equal.
        return order != 0 ? order < 0 : first < second;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

// Walks the table itself and not this proxy, so neither the filter text nor the sort column has an
// effect.
std::vector<DeviceView> DeviceFilterModel::ListedRows(const DeviceTableModel& devices) const {
    std::vector<DeviceView> rows;
    for (int i = 0; i < devices.rowCount(); ++i) {
        if (Accepts(devices.Row(i))) {
            rows.push_back(devices.Row(i));
        }
    }
    return rows;
}

}  // namespace vexor
