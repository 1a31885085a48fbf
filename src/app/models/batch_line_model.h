#pragma once

#include "discovery/device_view.h"
#include "workflow/batch_run.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace vexor {

// The lines of a commissioning plan as the batch window shows them: what each recorder
// becomes, what the check said of it, and how its run stands or ended. Lives on the UI thread
// only; the window feeds it what its workers handed over.
class BatchLineModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // What a line becomes and how it ended come first; netmask and gateway, mostly the same on
    // every line, last.
    enum Column { kLine, kMac, kName, kCurrent, kNewAddress, kResult, kCheck, kReason, kNetmask, kGateway, kColumns };

    explicit BatchLineModel(QObject* parent = nullptr);

    // A plan not yet checked. The recorders the caller already knows give the name and current
    // address of their lines, by hardware address in any case.
    void SetPlan(const std::vector<PlanLine>& plan, const std::vector<DeviceView>& known);
    // The rows `rows` (every row, in order, when empty) as the check of `lines` left them, one
    // line per row; their results stay until ClearResults.
    void SetChecked(const std::vector<std::size_t>& rows, const std::vector<CheckedLine>& lines,
                    const std::string& charset);
    // The rows (every row when empty) wait for a check of their own; their results stay.
    void MarkUnchecked(const std::vector<std::size_t>& rows);
    void SetStage(std::size_t index, LineStage stage);
    void SetOutcome(std::size_t index, const LineOutcome& outcome);
    void ClearResults(const std::vector<std::size_t>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The new address is typed in place; the window's delegate takes what is typed.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A line's result as the table says it.
    static QString ResultWords(LineResult result);
    // Every text the result column shows, a line's stage during a run included: the column is
    // made wide enough for them before the run, whose texts arrive one by one.
    static QStringList ResultTexts();

private:
    struct Line {
        PlanLine plan;
        QString name;
        QString current;
        bool checked = false;
        QStringList problems;
        QStringList notes;
        QString state;  // the run's stage, until the line ends
        std::optional<LineOutcome> outcome;
    };

    static void Show(Line& line, const DeviceView& device);
    QString CheckText(const Line& line) const;
    QString ResultText(const Line& line) const;
    QString ReasonText(const Line& line) const;
    static QString WebText(const LineOutcome& outcome);
    static QString ConflictText(const LineOutcome& outcome);
    bool ResultFailed(const Line& line) const;
    void RowChanged(std::size_t index);

    std::vector<Line> m_lines;
    QIcon m_warning;
};

}  // namespace vexor
