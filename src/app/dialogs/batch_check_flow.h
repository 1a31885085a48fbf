#pragma once

#include "dialogs/batch_plan_edit.h"
#include "dialogs/batch_run_flow.h"

#include "discovery/device_view.h"
#include "workflow/batch_run.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

class QLabel;
class QTimer;

namespace vexor {

class BatchColumnFit;
class BatchLineModel;
class BatchProgressBar;
class BatchSession;
class CloseProtocol;
class Ipv4Field;

// The plan of "Assign addresses" and its check: the selection numbered from the address
// fields, a plan from a file or an address typed into the table; each shown unchecked and
// checked once the edits settle, against a search and the link, on the batch session's worker.
// The check of an older plan is cut short and its result dropped. Only the lines of the latest
// check of the plan shown are run, and each check is taken by one run at most. The run and its
// results are the window's.
class BatchCheckFlow : public QObject {
    Q_OBJECT

public:
    // Where the check of the plan shown stands.
    enum class State {
        Unchecked,  // not checked yet: the edits settle, a check before it ends, or its lines went to a run
        Checking,   // its check runs on the worker
        Checked,    // its lines are known, those without problems may be run
        Failed,     // the check could not search (or was cancelled): "Check again" tries anew
    };
    Q_ENUM(State)

    // The dialog's widgets the plan is shown in; they outlive the flow.
    struct View {
        Ipv4Field& first;
        Ipv4Field& netmask;
        Ipv4Field& gateway;
        QLabel& source;
        BatchLineModel& model;
        BatchColumnFit& columns;
        QLabel& summary;
        QLabel& status;
        BatchProgressBar& progress;
    };

    // What a run takes from the check: the lines checked, and the plan row of each.
    struct Taken {
        std::vector<CheckedLine> lines;
        std::vector<std::size_t> rows;
        bool wholePlan = true;
    };

    // `selected`, `charset`, `session`, `work` and `close` are the window's and outlive the flow.
    BatchCheckFlow(const std::vector<DeviceView>& selected, const std::string& charset, BatchSession& session,
                   BatchRunFlow& work, const CloseProtocol& close, View view, QObject* parent = nullptr);

    State Current() const { return m_state; }
    const BatchPlanEdit& Plan() const { return m_plan; }
    // What the plan shown allows the controls, but for its results, which are the window's.
    BatchRunFlow::Plan Offers() const;
    // The lines of the latest check, while Checked; and the plan rows they are of, empty for
    // the whole plan.
    const std::vector<CheckedLine>& CheckedLines() const { return m_checked; }
    const std::vector<std::size_t>& Rows() const { return m_rows; }
    std::size_t RunnableCount() const;
    std::size_t ProblemCount() const;

    // The selection numbered from the fields, shown and checked.
    void NumberSelection();
    // A plan from a file, named `fileName`: the fields are not used from now on.
    void Load(std::vector<PlanLine> lines, const QString& fileName);
    // A new address typed into the table for the plan row `row`; the status line says why one
    // is refused.
    void EditAddress(int row, const QString& text);
    // The plan shown, checked afresh; its results stay.
    void CheckAgain();
    // The plan rows `rows` (the lines that did not end verified) checked afresh, and run once
    // checked (RunDue); the other lines keep their results.
    void CheckThenRun(std::vector<std::size_t> rows);
    // Checked → Unchecked: a run takes the lines checked.
    Taken Take();
    // Checked → Unchecked: the lines checked are not run, and what is checked next is the
    // whole plan.
    void Drop();
    // No run follows the check under way.
    void ForgetRun() { m_runAfterCheck = false; }
    // Nothing more is checked: the window stops its work or closes.
    void Halt();

signals:
    void StateChanged(vexor::BatchCheckFlow::State state);
    // Another plan is shown: the results of the one before go with it.
    void PlanReplaced();
    // What the controls allow may have changed.
    void ControlsChanged();
    // A check ended on the UI thread, its result shown (or dropped as the window closes).
    void CheckFinished();
    // The lines checked for CheckThenRun are ready to run.
    void RunDue();

private:
    void OnFieldsEdited();
    // Another plan: shown unchecked, and the results of the one before are dropped.
    void ShowPlan();
    void StartCheck();
    void OnCheckFinished(int version, const PlanCheck& check);
    void ShowCheckSummary();
    void MoveTo(State state);

    const std::vector<DeviceView>& m_selected;
    const std::string& m_charset;
    BatchSession& m_session;
    BatchRunFlow& m_work;
    const CloseProtocol& m_close;
    const View m_view;
    QTimer* m_timer;

    State m_state = State::Unchecked;
    BatchPlanEdit m_plan;  // the plan the table shows, one row per line
    int m_version = 0;  // counts the checks asked for; the result of an older one is dropped
    // The rows of the plan that the check and the run that follow take: the lines that did not
    // end verified, for "Run failed again"; empty for the whole plan.
    std::vector<std::size_t> m_rows;
    std::vector<CheckedLine> m_checked;  // the check of those rows, while Checked
    bool m_runAfterCheck = false;
};

}  // namespace vexor
