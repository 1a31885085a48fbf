#pragma once

#include "device_row.h"

#include "workflow/batch_run.h"
#include "workflow/settings_change.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace vexor {

class BatchLineModel;
class Ipv4Field;

// "Assign addresses…": new addresses for many recorders at once. The selected recorders are
// numbered upward from a first address (or a plan is loaded from a CSV file), the plan is
// checked against a search and the link, and the lines without problems run on the batch
// workflow, with a prompt when recorders refuse the login. The lines that did not end verified
// can run again, and the results can be saved.
//
// The check and the run block, so each runs on the window's one worker thread. The worker never
// touches a widget: it hands over under m_handOverLock and rings the window with a queued call
// by name.
class BatchDialog : public QDialog {
    Q_OBJECT

public:
    // `selected`: the recorders selected in the main window, in the order the list shows them.
    // `first`: the default credentials (tried first; a prompt follows a refusal).
    BatchDialog(BatchOptions options, std::vector<DeviceRow> selected, Credentials first, QWidget* parent = nullptr);
    ~BatchDialog() override;         // cancels and joins any worker
    void done(int result) override;  // Close/Escape/close box: cancels a running check or run, joins, then closes
    // The MACs of the recorders that took new settings (verified, or accepted but not seen) in
    // any run of this dialog, a rerun's included: the main window searches again after them.
    std::vector<std::string> ChangedMacs() const { return m_changed; }

signals:
    void CheckFinished();  // on the UI thread, each time a plan check ends (for tests and the main window)
    void RunFinished();    // each time a run ends

private slots:
    // The worker's words, as queued calls by name; what they carry waits under m_handOverLock.
    void OnCheckDone();
    void OnRunDone();
    void OnLinesMoved();
    void OnPhaseChanged();
    void OnLoginAsked();

private:
    enum class Work { None, Checking, Running };

    // Construction (batch_dialog.cpp).
    void CreateControls();
    void LayOutControls();
    void ConnectControls();

    // The plan and its check (batch_dialog.cpp).
    void OnFieldsEdited();
    void NumberSelection();
    void OnLoadPlan();
    bool LoadPlanFile(const QString& path);
    void ShowPlan(std::vector<PlanLine> plan);
    void StartCheck();
    void CheckWorker(std::shared_ptr<BatchRun> batch, std::vector<PlanLine> plan, int version);
    void ShowCheckSummary();
    std::size_t RunnableCount() const;
    std::size_t ProblemCount() const;

    // The run and its results (batch_dialog_run.cpp).
    void OnRun();
    void StartRun();
    void RunWorker(std::shared_ptr<BatchRun> batch, std::vector<CheckedLine> lines, Credentials first);
    void OnRunFailedAgain();
    void OnSaveResults();
    bool WriteResults(const QString& path, QString& error) const;
    void OnCancel();
    void RememberChanged();

    // Both files.
    void UpdateControls();
    void SetStatus(const QString& text);
    void FitColumns();
    void StopWorker();
    void JoinWorker();
    int RunModal(QDialog& dialog);
    int ShowMessage(const QString& text);

    const BatchOptions m_options;
    const std::vector<DeviceRow> m_selected;
    const Credentials m_first;
    QHash<QString, QString> m_knownNames;      // by lower-case MAC
    QHash<QString, QString> m_knownAddresses;  // by lower-case MAC

    QLabel* m_firstLabel = nullptr;
    QLabel* m_netmaskLabel = nullptr;
    QLabel* m_gatewayLabel = nullptr;
    Ipv4Field* m_firstAddress = nullptr;
    Ipv4Field* m_netmask = nullptr;
    Ipv4Field* m_gateway = nullptr;
    QLabel* m_planSource = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    QTableView* m_table = nullptr;
    BatchLineModel* m_model = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_failedAgainButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_checkTimer = nullptr;

    // UI thread only.
    std::vector<PlanLine> m_plan;
    bool m_numbered = true;  // the plan comes from the fields, not a file or a rerun
    int m_planVersion = 0;   // counts the plan's changes; a check of an older plan is dropped
    std::optional<std::vector<CheckedLine>> m_checked;  // the check of the plan shown
    bool m_runAfterCheck = false;
    std::vector<CheckedLine> m_runLines;  // the lines of the last run, and how they ended
    std::vector<LineOutcome> m_outcomes;
    std::vector<std::string> m_changed;  // across runs; see ChangedMacs
    std::size_t m_sending = 0;
    std::size_t m_finished = 0;
    Work m_work = Work::None;
    bool m_closing = false;
    QPointer<QDialog> m_openModal;

    // The worker and the batch it drives. Only the UI thread starts, cancels and joins them.
    std::thread m_worker;
    std::shared_ptr<BatchRun> m_batch;

    // What the worker hands over.
    std::mutex m_handOverLock;
    std::optional<std::pair<int, PlanCheck>> m_checkResult;  // with the plan version it checked
    std::optional<std::vector<LineOutcome>> m_runResult;
    struct LineMove {
        std::size_t index;
        LineStage stage;
        std::optional<LineOutcome> outcome;  // with Finished
    };
    std::vector<LineMove> m_moves;
    std::optional<std::pair<BatchPhase, int>> m_phase;
    std::shared_ptr<std::promise<std::optional<Credentials>>> m_loginAnswer;
    std::size_t m_loginLine = 0;
    int m_loginAttempt = 1;
};

}  // namespace vexor
