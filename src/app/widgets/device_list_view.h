#pragma once

#include <QTableView>

#include <vector>

class QKeyEvent;

namespace vexor {

// The list of recorders: whole rows, one at a time, the selection drawn the same with or
// without the focus. Ctrl+C and the context menu copy the row, its IP or MAC address; the
// header's context menu shows and hides columns. The first four columns are shown at first,
// the others on request, and the comparison's column right after the name while the window
// compares. Home and End go to the first and last recorder; a sort keeps the selected one in
// sight; a cell cut short shows its whole text as its tooltip.
class DeviceListView : public QTableView {
    Q_OBJECT

public:
    explicit DeviceListView(QWidget* parent = nullptr);

    // Also sizes the columns for the font and hides all but the first four.
    void setModel(QAbstractItemModel* model) override;

    // Widths, order, visibility and sorting of the columns, for the window's settings.
    QByteArray SaveColumns() const;
    bool RestoreColumns(const QByteArray& state);

    // The selected row's visible cells in their shown order, tab-separated; empty without one.
    QString SelectedRowText() const;
    // One cell of the selected row, whether its column is shown or not.
    QString SelectedText(int column) const;

    // Wide enough for the shown columns at their first widths, some rows high.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The cell's tooltip: the model's, with the whole text first where the cell cuts it short.
    QString CellToolTip(const QModelIndex& index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* event) override;

private:
    void PlaceComparison();
    void SizeColumns();
    void ShowRowMenu(const QPoint& pos);
    void ShowHeaderMenu(const QPoint& pos);
    int RowHeight() const;

    std::vector<int> m_firstWidths;
};

}  // namespace vexor
