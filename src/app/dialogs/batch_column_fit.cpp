#include "dialogs/batch_column_fit.h"

#include "models/batch_line_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace vexor {

namespace {

constexpr int kWidestColumnChars = 36;
constexpr int kLeastSentenceChars = 24;

// The results of a run arrive one by one, long after the columns were fitted: the result column
// has room for the longest of them, with the warning icon of a failed one, from the start.
int ResultColumnWidth(const QTableView& table) {
    QStyleOptionViewItem cell;
    cell.initFrom(&table);
    cell.font = table.font();
    cell.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const int icon = table.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &table);
    cell.decorationSize = QSize(icon, icon);
    int width = 0;
    for (const QString& text : BatchLineModel::ResultTexts()) {
        cell.text = text;
        width =
            std::max(width, table.style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), &table).width());
    }
    return width;
}

}  // namespace

BatchColumnFit::BatchColumnFit(QTableView& table, const QWidget& window)
    : QObject(&table), m_table(table), m_window(window), m_viewport(table.viewport()) {
    m_viewport->installEventFilter(this);
}

// The tooltip holds a cut text whole.
void BatchColumnFit::Fit() {
    m_table.resizeColumnsToContents();
    const int widest = m_window.fontMetrics().averageCharWidth() * kWidestColumnChars;
    for (int c = 0; c < m_table.model()->columnCount(); ++c) {
        if (c == BatchLineModel::kCheck || c == BatchLineModel::kReason) continue;
        if (m_table.columnWidth(c) > widest) m_table.setColumnWidth(c, widest);
    }
    m_table.setColumnWidth(BatchLineModel::kResult,
                           std::max(m_table.columnWidth(BatchLineModel::kResult), ResultColumnWidth(m_table)));
    m_checkWidth = m_table.columnWidth(BatchLineModel::kCheck);
    m_reasonWidth = m_table.columnWidth(BatchLineModel::kReason);
    ShareSpareWidth();
}

void BatchColumnFit::NoteReasonWidth(std::size_t row) {
    const int needed =
        m_table.sizeHintForIndex(m_table.model()->index(static_cast<int>(row), BatchLineModel::kReason)).width();
    if (needed <= m_reasonWidth) return;
    m_reasonWidth = needed;
    ShareSpareWidth();
}

// Each of the two at least a readable width (the table scrolls sideways below that), and
// neither kept narrower than its texts while the other has more than it needs.
void BatchColumnFit::ShareSpareWidth() {
    const int least = m_window.fontMetrics().averageCharWidth() * kLeastSentenceChars;
    int others = 0;
    for (int c = 0; c < m_table.model()->columnCount(); ++c) {
        if (c != BatchLineModel::kCheck && c != BatchLineModel::kReason) others += m_table.columnWidth(c);
    }
    const int spare = m_table.viewport()->width() - others;
    int check = std::max(least, std::min(m_checkWidth, spare / 2));
    const int reason = std::max(least, spare - check);
    if (reason > m_reasonWidth) check = std::max(check, spare - std::max(m_reasonWidth, least));
    m_table.setColumnWidth(BatchLineModel::kCheck, check);
    m_table.setColumnWidth(BatchLineModel::kReason, std::max(least, spare - check));
}

// The viewport's events still come while the table is being destroyed, when the table is no
// longer a table to ask for its viewport: the filter compares with the one it was given.
bool BatchColumnFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_viewport) ShareSpareWidth();
    return QObject::eventFilter(watched, event);
}

}  // namespace vexor
