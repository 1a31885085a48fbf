#include "widgets/device_list_view.h"

#include "models/device_table_model.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <functional>

namespace vexor {

namespace {

constexpr int kFirstColumns = 4;  // name and the three addresses
constexpr int kRowsShown = 8;
constexpr int kRowsAtLeast = 3;

// The widest text each column is made for: an address column must show "255.255.255.255".
QString SampleText(int column) {
    switch (column) {
        case DeviceTableModel::Name:
            return QStringLiteral("Entrance Recorder 01");
        case DeviceTableModel::Mac:
            return QStringLiteral("00:00:00:00:00:00");
        case DeviceTableModel::Model:
            return QStringLiteral("VXR-1616K");
        case DeviceTableModel::AddressMode:
            return QStringLiteral("Static IP");
        case DeviceTableModel::WebPort:
            return QStringLiteral("65535");
        case DeviceTableModel::Comparison:
            return QStringLiteral("changed");
        case DeviceTableModel::Protocol:
            // The longest text the column shows, in the words the model uses.
            return DeviceTableModel::tr("1 (login unencrypted)");
        case DeviceTableModel::Interface:
            // A predictable network device name of a laptop's wired card, with an address.
            return QStringLiteral("enp0s31f6 (255.255.255.255)");
        default:
            return QStringLiteral("255.255.255.255");
    }
}

}  // namespace

DeviceListView::DeviceListView(QWidget* parent) : QTableView(parent) {
    // Several recorders are selected to give them addresses at once; one is the one the
    // settings panel shows.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setStretchLastSection(true);
    // A third click on a header goes back to the order of the replies.
    horizontalHeader()->setSortIndicatorClearable(true);

    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DeviceListView::ShowRowMenu);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &DeviceListView::ShowHeaderMenu);
    // The rows move once the sort has run; the selected one is then brought into sight.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            const QModelIndex current = currentIndex();
            if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent())) {
                scrollTo(current);
            }
        });
    });
}

void DeviceListView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    SizeColumns();
    // The list starts in the order of the replies; a click on a header sorts.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
}

int DeviceListView::RowHeight() const {
    return fontMetrics().height() + 6;
}

void DeviceListView::SizeColumns() {
    verticalHeader()->setDefaultSectionSize(RowHeight());
    QAbstractItemModel* source = model();
    if (source == nullptr) {
        return;
    }
    // Cell text has the focus frame's margin and one pixel on each side, and a grid line.
    const int cellPadding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1 + 6;
    const QHeaderView* header = horizontalHeader();
    const int headerPadding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                              style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 4;
    m_firstWidths.assign(static_cast<std::size_t>(source->columnCount()), 0);
    for (int column = 0; column < source->columnCount(); ++column) {
        const QString title = source->headerData(column, Qt::Horizontal).toString();
        // The comparison's cells carry an icon before their word.
        const int icon = column == DeviceTableModel::Comparison
                             ? style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) + 4
                             : 0;
        const int width = std::max(fontMetrics().horizontalAdvance(SampleText(column)) + cellPadding + icon,
                                   header->fontMetrics().horizontalAdvance(title) + headerPadding);
        m_firstWidths[static_cast<std::size_t>(column)] = width;
        setColumnWidth(column, width);
        setColumnHidden(column, column >= kFirstColumns);
    }
    PlaceComparison();
}

// On a window as wide as a laptop's screen the last columns are out of sight once the optional
// ones are shown; what the comparison found belongs beside the name it is about.
void DeviceListView::PlaceComparison() {
    QHeaderView* header = horizontalHeader();
    if (header->count() <= DeviceTableModel::Comparison) return;
    header->moveSection(header->visualIndex(DeviceTableModel::Comparison),
                        header->visualIndex(DeviceTableModel::Name) + 1);
}

QByteArray DeviceListView::SaveColumns() const {
    return horizontalHeader()->saveState();
}

bool DeviceListView::RestoreColumns(const QByteArray& state) {
    if (state.isEmpty() || !horizontalHeader()->restoreState(state)) {
        return false;
    }
    // A name column is always shown, so that a row can be told from another; the comparison's
    // column only while the window compares.
    setColumnHidden(DeviceTableModel::Name, false);
    setColumnHidden(DeviceTableModel::Comparison, true);
    PlaceComparison();
    sortByColumn(horizontalHeader()->sortIndicatorSection(), horizontalHeader()->sortIndicatorOrder());
    return true;
}

QString DeviceListView::SelectedRowText() const {
    const QModelIndexList rows = selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        return {};
    }
    const QHeaderView* header = horizontalHeader();
    QStringList cells;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column)) {
            cells << rows.first().siblingAtColumn(column).data().toString();
        }
    }
    return cells.join(u'\t');
}

QString DeviceListView::SelectedText(int column) const {
    const QModelIndexList rows = selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QString() : rows.first().siblingAtColumn(column).data().toString();
}

void DeviceListView::keyPressEvent(QKeyEvent* event) {
    // The view alone would copy one cell; a row is what people paste into their notes.
    if (event->matches(QKeySequence::Copy)) {
        const QString text = SelectedRowText();
        if (!text.isEmpty()) {
            QGuiApplication::clipboard()->setText(text);
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    // A row the filter left may be the current one without being selected (the selected one went
    // with the filter): a move that cannot go further then selects it, as the key promised.
    const bool move = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp ||
                      event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    const QModelIndex current = currentIndex();
    if (move && !(event->modifiers() & Qt::ControlModifier) && current.isValid() &&
        !selectionModel()->isRowSelected(current.row(), current.parent())) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// Home and End go to the first and last recorder, in the column the cursor is in; the view
// alone would go to the first and last column of the row.
QModelIndex DeviceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action == MoveHome || action == MoveEnd) && model() != nullptr && model()->rowCount(rootIndex()) > 0) {
        const int row = action == MoveHome ? 0 : model()->rowCount(rootIndex()) - 1;
        const int column = currentIndex().isValid() ? currentIndex().column() : int{DeviceTableModel::Name};
        return model()->index(row, column, rootIndex());
    }
    return QTableView::moveCursor(action, modifiers);
}

QString DeviceListView::CellToolTip(const QModelIndex& index) const {
    const QString own = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || sizeHintForIndex(index).width() <= visualRect(index).width()) return own;
    return own.isEmpty() ? text : text + QStringLiteral("\n\n") + own;
}

bool DeviceListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() ? CellToolTip(index) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

void DeviceListView::ShowRowMenu(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("deviceListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto copy = [menu](const QString& text, const char* name, std::function<QString()> what) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, menu,
                [what = std::move(what)] { QGuiApplication::clipboard()->setText(what()); });
    };
    copy(tr("Copy &row"), "copyRowAction", [this] { return SelectedRowText(); });
    copy(tr("Copy &IP address"), "copyIpAction", [this] { return SelectedText(DeviceTableModel::Ip); });
    copy(tr("Copy &MAC address"), "copyMacAction", [this] { return SelectedText(DeviceTableModel::Mac); });
    menu->popup(viewport()->mapToGlobal(pos));
}

void DeviceListView::ShowHeaderMenu(const QPoint& pos) {
    QHeaderView* header = horizontalHeader();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("columnMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int column = 0; column < header->count(); ++column) {
        // Shown and hidden by the comparison itself.
        if (column == DeviceTableModel::Comparison) {
            continue;
        }
        QAction* action = menu->addAction(model()->headerData(column, Qt::Horizontal).toString());
        action->setObjectName(QStringLiteral("column%1Action").arg(column));
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        action->setEnabled(column != DeviceTableModel::Name);
        connect(action, &QAction::toggled, this, [this, column](bool shown) { setColumnHidden(column, !shown); });
    }
    menu->popup(header->mapToGlobal(pos));
}

QSize DeviceListView::sizeHint() const {
    int width = 0;
    for (std::size_t column = 0; column < m_firstWidths.size(); ++column) {
        if (!isColumnHidden(static_cast<int>(column))) {
            width += m_firstWidths[column];
        }
    }
    const int frame = 2 * frameWidth();
    return {width + frame + verticalScrollBar()->sizeHint().width(),
            horizontalHeader()->sizeHint().height() + kRowsShown * RowHeight() + frame};
}

QSize DeviceListView::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    const int nameAndIp = m_firstWidths.size() > DeviceTableModel::Ip
                              ? m_firstWidths[DeviceTableModel::Name] + m_firstWidths[DeviceTableModel::Ip]
                              : 200;
    return {nameAndIp + frame + verticalScrollBar()->sizeHint().width(),
            horizontalHeader()->sizeHint().height() + kRowsAtLeast * RowHeight() + frame};
}

}  // namespace vexor
