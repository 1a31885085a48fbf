#pragma once

#include <QObject>

#include <cstddef>

class QTableView;
class QWidget;

namespace vexor {

// The widths of the plan table's columns in "Assign addresses". Each column is as wide as its
// texts, but none so wide that the results go out of sight; the result column has room for the
// longest result from the start; the sentences of the check and of the reason share what the
// other columns leave of the table's width, and share it again whenever the table is resized.
class BatchColumnFit : public QObject {
    Q_OBJECT

public:
    // `table` shows a BatchLineModel; `window` gives the font the widths are measured in.
    BatchColumnFit(QTableView& table, const QWidget& window);

    // Every column fitted to the texts it shows now.
    void Fit();
    // A reason that arrived during a run claims its width from the check's sentences.
    void NoteReasonWidth(std::size_t row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShareSpareWidth();

    QTableView& m_table;
    const QWidget& m_window;
    QWidget* m_viewport;  // the table's, watched for its resizes
    int m_checkWidth = 0;   // what the texts of the check column need
    int m_reasonWidth = 0;  // and of the reason column
};

}  // namespace vexor
