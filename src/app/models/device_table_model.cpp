/*
 * Holds the devices the list shows, one row per hardware address, and keeps them in step with
 * replies and finished searches. Both go through m_site, which turns them into events; Apply
 * carries these out on m_rows, and a finished search then also sets the row order and the missed
 * marks. m_rowOfMac maps an address to its row and must be brought up to date whenever rows move.
 * Missed and comparison marks are kept by address, not by row, so they survive reordering. Changes
 * belong on the model's own thread, which the main entry points assert.
 */
#include "models/device_table_model.h"

#include "models/device_text.h"

#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace vexor {

namespace {

// The marks differ in shape, not only in colour: a circle with a plus for a new recorder, a
// diamond for a changed one. Drawn large; the view scales them down.
QIcon DrawMark(DeviceTableModel::Mark::Kind kind) {
    // The centre lies at 16, so the plus runs from 9 to 23 both ways, and the shapes stop a pixel
    // or two short of the edge.
    constexpr int kSide = 32;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // No outline for the filled shapes; the plus sets its own pen, as a line needs one.
    painter.setPen(Qt::NoPen);
    if (kind == DeviceTableModel::Mark::Kind::New) {
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.drawEllipse(2, 2, kSide - 4, kSide - 4);
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(kSide / 2, 9, kSide / 2, kSide - 9);
        painter.drawLine(9, kSide / 2, kSide - 9, kSide / 2);
    } else {
        painter.setBrush(QColor(0xc6, 0x5a, 0x00));
        QPainterPath diamond;
        diamond.moveTo(kSide / 2, 1);
        diamond.lineTo(kSide - 1, kSide / 2);
        diamond.lineTo(kSide / 2, kSide - 1);
        diamond.lineTo(1, kSide / 2);
        diamond.closeSubpath();
        painter.drawPath(diamond);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(kSide / 2.0, kSide / 2.0), 4, 4);
    }
    return QIcon(pixmap);
}

}  // namespace

// The icons are drawn once here and reused for each cell. Pixmaps need a running GUI application,
// so the model cannot be built before it.
DeviceTableModel::DeviceTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_newIcon(DrawMark(Mark::Kind::New)), m_changedIcon(DrawMark(Mark::Kind::Changed)) {}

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
    const DeviceView& row = Row(index.row());
    const bool missed = m_missed.count(row.mac) != 0;
    switch (role) {
        case Qt::DisplayRole:
            return DisplayText(row, index.column());
        case Qt::ForegroundRole:
            // An empty value leaves the colour to the view; a missed row takes the palette's
            // disabled text colour.
            return missed ? QVariant(QPalette().color(QPalette::Disabled, QPalette::Text)) : QVariant();
        case MacRole:
            return QString::fromStdString(row.mac);
        case SortRole:
            return SortKey(row, index.column());
        case RecorderRole:
            return row.isRecorder;
        case Qt::ToolTipRole:
            // The missed notice comes first and covers all columns, so on such a row it replaces
            // the login warning and the mark's details.
            if (missed) {
                return tr("Not seen in the last search. It stays listed until it misses a second search in a row.");
            }
            if (index.column() == Protocol && row.protocolVersion == 1) {
                return tr("This recorder takes the user name and password unencrypted.");
            }
            if (index.column() == Name || index.column() == Comparison) {
                return MarkData(row, role);
            }
            return {};
        case Qt::DecorationRole:
            return index.column() == Comparison ? MarkData(row, role) : QVariant();
        default:
            return {};
    }
}

QVariant DeviceTableModel::DisplayText(const DeviceView& row, int column) const {
    switch (column) {
        case Name:
            // In words, not only in the colour of the row.
            return m_missed.count(row.mac) != 0 ? tr("%1 (not seen in the last search)").arg(DeviceText(row.name))
                                                 : DeviceText(row.name);
        case Ip:
            return QString::fromStdString(row.ip);
        case Netmask:
            return QString::fromStdString(row.netmask);
        case Gateway:
            return QString::fromStdString(row.gateway);
        case Mac:
            return QString::fromStdString(row.mac);
        case Model:
            return DeviceText(row.model);
        case AddressMode:
            return AddressModeText(row.mode);
        case Protocol:
            return row.protocolVersion == 1 ? tr("1 (login unencrypted)") : QString::number(row.protocolVersion);
        case WebPort:
            return row.webPort == 0 ? tr("none") : QString::number(row.webPort);
        case Comparison:
            return MarkData(row, Qt::DisplayRole);
        case Interface:
            // As the status line names it: the network device with the address it has there.
            return row.localInterface.empty() ? QString::fromStdString(row.localAddress)
                                              : tr("%1 (%2)").arg(QString::fromStdString(row.localInterface),
                                                                  QString::fromStdString(row.localAddress));
        default:
            return {};
    }
}

QVariant DeviceTableModel::MarkData(const DeviceView& row, int role) const {
    const auto mark = m_marks.constFind(QString::fromStdString(row.mac));
    if (mark == m_marks.cend()) {
        // An unmarked row still gives a string for display, so the column, which sorts by this
        // text, compares strings throughout.
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    const bool added = mark->kind == Mark::Kind::New;
    switch (role) {
        case Qt::DisplayRole:
            return added ? tr("new") : tr("changed");
        case Qt::DecorationRole:
            return added ? m_newIcon : m_changedIcon;
        case Qt::ToolTipRole:
            return mark->details;
        default:
            return {};
    }
}

// Addresses, protocol and port sort as numbers, free of the words shown with them: a port
// displayed as "none" sorts as 0, ahead of the others. The remaining columns sort by their
// displayed text.
QVariant DeviceTableModel::SortKey(const DeviceView& row, int column) const {
    switch (column) {
        case Ip:
            return row.ipValue.Host();
        case Netmask:
            return row.netmaskValue.Host();
        case Gateway:
            return row.gatewayValue.Host();
        case Protocol:
            return row.protocolVersion;
        case WebPort:
            return row.webPort;
        default:
            return DisplayText(row, column);
    }
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Vertical headers go to the base class, which numbers the rows from 1.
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
        case Comparison:
            return tr("Compared");
        default:
            return {};
    }
}

void DeviceTableModel::Clear() {
    Q_ASSERT(QThread::currentThread() == thread());
    // The site model is emptied even when no row is shown; otherwise it would still know the old
    // devices and report no appearance when they answer again. The comparison marks are kept and
    // show again on rows that return.
    m_site.Clear();
    m_missed.clear();
    if (m_rows.empty()) {
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_rowOfMac.clear();
    endResetModel();
}

void DeviceTableModel::OnReplies(const std::vector<DeviceView>& replies) {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<SiteEvent> events;
    for (const DeviceView& reply : replies) {
        // A reply that changes nothing yields no event. The events of the whole batch are
        // collected first, so that new rows go in with one insertion.
        if (std::optional<SiteEvent> event = m_site.OnReply(reply)) {
            events.push_back(std::move(*event));
        }
    }
    Apply(events);
    // A recorder missed by the last search that answers this one is no longer said to be missed.
    for (const DeviceView& reply : replies) {
        // Runs after Apply, so that the row lookup sees the new rows. The erase succeeds once per
        // address, so a recorder that replied twice is redrawn here once.
        if (m_missed.erase(reply.mac) == 0) continue;
        if (const int row = RowOfMac(QString::fromStdString(reply.mac)); row >= 0) {
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
}

void DeviceTableModel::OnSearchDone(const std::vector<DeviceView>& table) {
    Q_ASSERT(QThread::currentThread() == thread());
    // The order matters: Apply adds and removes rows, Arrange can then place each device of the
    // table, and MarkMissed looks at the rows that are left.
    Apply(m_site.OnSearchDone(table));
    Arrange(table);
    MarkMissed();
}

// Rows whose words change are redrawn; the others are left alone.
void DeviceTableModel::MarkMissed() {
    std::set<std::string> missed;
    for (const DeviceView& row : m_rows) {
        if (m_site.Misses(row.mac) > 0) missed.insert(row.mac);
    }
    if (missed == m_missed) {
        return;
    }
    // After the swap `missed` holds the former set, and the two can be compared row by row.
    std::swap(missed, m_missed);
    for (int row = 0; row < rowCount(); ++row) {
        const std::string& mac = Row(row).mac;
        // True when the address is in just one of the two sets, which means the row became missed
        // or stopped being so.
        if ((missed.count(mac) != 0) != (m_missed.count(mac) != 0)) {
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
    }
}

// The row numbers are taken before anything moves: the rows that changed are brought up to date
// in place, then the gone ones leave, and the new ones come at the end in one insertion.
void DeviceTableModel::Apply(const std::vector<SiteEvent>& events) {
    std::vector<int> gone;
    std::vector<DeviceView> added;
    QHash<QString, std::size_t> addedIndex;
    for (const SiteEvent& event : events) {
        const QString mac = QString::fromStdString(event.device.mac);
        const int row = RowOfMac(mac);
        // Finds a device already waiting to be added in this batch. A second event for it
        // overwrites the waiting entry, so it does not get two rows.
        const auto fresh = addedIndex.constFind(mac);
        switch (event.kind) {
            case SiteEvent::Kind::Gone:
                if (row >= 0) gone.push_back(row);
                break;
            case SiteEvent::Kind::Changed:
            case SiteEvent::Kind::Appeared:
                if (fresh != addedIndex.cend()) {
                    added[*fresh] = event.device;
                } else if (row >= 0) {
                    Update(row, event.device);
                } else {
                    addedIndex.insert(mac, added.size());
                    added.push_back(event.device);
                }
                break;
        }
    }
    Remove(gone);
    if (added.empty()) {
        return;
    }
    // One insertion for the whole batch: a table of thousands arrives at once after a search.
    const int first = rowCount();
    // Qt takes the last row inclusively: three devices added to five rows are announced as 5 to 7.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added.size()) - 1);
    for (DeviceView& device : added) {
        // rowCount() is read before the push, so it is the number the device is about to get.
        m_rowOfMac.insert(QString::fromStdString(device.mac), rowCount());
        m_rows.push_back(std::move(device));
    }
    endInsertRows();
}

// Replaces the row in place. The hardware address must be the one already there, as m_rowOfMac is
// not touched.
void DeviceTableModel::Update(int row, const DeviceView& device) {
    // Replies repeat what the row shows; only a change is worth redrawing and resorting.
    DeviceView& shown = m_rows[static_cast<std::size_t>(row)];
    if (shown == device) {
        return;
    }
    shown = device;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// From the bottom up, so that the rows still to remove keep their numbers; a run of neighbours
// goes at once.
void DeviceTableModel::Remove(std::vector<int> rows) {
    if (rows.empty()) {
        return;
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // A row named by two events must go only once, or a second removal would take its neighbour.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (std::size_t i = 0; i < rows.size();) {
        const int last = rows[i];
        int first = last;
        // Rows 7, 4 and 3 leave in two steps: 7 alone, then 3 to 4. The index i moves on inside
        // this condition, which is why the outer loop has no step of its own.
        while (++i < rows.size() && rows[i] == first - 1) {
            first = rows[i];
        }
        beginRemoveRows(QModelIndex(), first, last);
        // The signal counts `last` as part of the range, erase does not, hence the added 1.
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    // Rows below a removed one have moved up, so the map is rebuilt, once for all runs.
    RebuildIndex();
}

// The site model takes the reply that stands for a recorder without an event when only the
// interface or protocol it answered by differs; the list shows both, so each row takes the
// table's values. Rows the table does not name keep their order after its own.
void DeviceTableModel::Arrange(const std::vector<DeviceView>& table) {
    QHash<QString, int> place;
    for (const DeviceView& device : table) {
        const QString mac = QString::fromStdString(device.mac);
        if (const int row = RowOfMac(mac); row >= 0) {
            Update(row, device);
            // A device listed twice keeps the place of its first entry and the values of its last.
            if (!place.contains(mac)) place.insert(mac, static_cast<int>(place.size()));
        }
    }
    std::vector<int> newRowOf(m_rows.size());
    // Rows the table does not name are numbered after the named ones. With rows A, B, C, D and a
    // table of C, A, the places are C 0 and A 1, and newRowOf becomes 1, 2, 0, 3.
    int next = static_cast<int>(place.size());
    bool inOrder = true;
    for (int row = 0; row < rowCount(); ++row) {
        const auto it = place.constFind(QString::fromStdString(Row(row).mac));
        newRowOf[static_cast<std::size_t>(row)] = it != place.cend() ? *it : next++;
        inOrder = inOrder && newRowOf[static_cast<std::size_t>(row)] == row;
    }
    // When nothing moves, no layout signal is sent, which spares the views and the proxy a
    // needless update.
    if (inOrder) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, since a listener may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        // Selections and the current cell hang on persistent indexes; each is pointed at its
        // device's new row, or it would stay on the old number and name another device.
        after.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    }
    std::vector<DeviceView> ordered(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        // newRowOf gives every row a different target, so each slot is filled once and none stays
        // empty.
        ordered[static_cast<std::size_t>(newRowOf[row])] = std::move(m_rows[row]);
    }
    m_rows = std::move(ordered);
    RebuildIndex();
    // Must come before layoutChanged, at which listeners read their indexes again.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Needed after any removal or reordering; an insertion at the end adds its own entries.
void DeviceTableModel::RebuildIndex() {
    m_rowOfMac.clear();
    for (int i = 0; i < rowCount(); ++i) {
        m_rowOfMac.insert(QString::fromStdString(Row(i).mac), i);
    }
}

// Replaces all marks at once. Any row may have gained or lost one, so the whole table is redrawn,
// except when there were none before and are none now. Marks for addresses not listed are kept and
// show when such a device appears.
void DeviceTableModel::SetMarks(QHash<QString, Mark> marks) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_marks.isEmpty() && marks.isEmpty()) {
        return;
    }
    m_marks = std::move(marks);
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
}

int DeviceTableModel::RowOfMac(const QString& mac) const {
    // -1 stands for an address that has no row; callers test for it before they use the number.
    return m_rowOfMac.value(mac, -1);
}

bool DeviceTableModel::Missed(int row) const {
    return row >= 0 && row < rowCount() && m_missed.count(Row(row).mac) != 0;
}

// Falls back to the address when the device is not listed or has no name, so a message can still
// say which one it means.
QString DeviceTableModel::NameOf(const QString& mac) const {
    const int row = RowOfMac(mac);
    if (row < 0 || Row(row).name.empty()) {
        return mac;
    }
    return DeviceText(Row(row).name);
}

}  // namespace vexor
