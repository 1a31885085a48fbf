#pragma once

#include "dialogs/batch_results.h"
#include "dialogs/batch_run_flow.h"
#include "dialogs/close_protocol.h"
#include "session/batch_session.h"

#include "discovery/device_view.h"
#include "workflow/batch_run.h"
#include "workflow/settings_change.h"

#include <QDialog>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace vexor {

class BatchCheckFlow;
class BatchColumnFit;
class BatchLineModel;
class BatchProgressBar;
class Ipv4Field;

// "Assign addresses…": new addresses for many recorders at once. The selected recorders are
// numbered upward from a first address, passing over the addresses the check finds held (or a
// plan is loaded from a CSV file); a line's new address may be typed into its cell. The plan is
// checked against a search and the link, and the lines without problems run on the batch
// workflow, with a prompt when recorders refuse the login. Every line keeps its latest result:
// the lines that did not end verified can run again, and the results can be saved. A run is
// sent only while the journal of changes (BatchOptions.journal) is open.
//
// Close, Cancel or the close box during a run ask first, through the close protocol that the
// main window shares; Yes stops the run gently (nothing more is sent, the answers on their way
// are waited for) and the window stays with the results, to be seen and saved.
//
// The check and the run block, so each runs on the batch session's worker, which never touches
// a widget: what it says arrives as the session's signals.
class BatchDialog : public QDialog {
    Q_OBJECT

public:
    // `selected`: the recorders selected in the main window, in the order the list shows them.
    // `first`: the default credentials (tried first; a prompt follows a refusal).
    BatchDialog(BatchOptions options, std::vector<DeviceView> selected, Credentials first, QWidget* parent = nullptr);
    ~BatchDialog() override;  // cancels and joins any worker
    // Close/Escape/close box: during a run, asks whether to stop it, and on Yes stops it and
    // stays open with the results; otherwise cancels a running check, joins, then closes.
    void done(int result) override;
    // The main window is going: whatever runs is cancelled without a question, and the window
    // closes.
    void Abandon();
    // Why a run cannot be recorded, said when Run is pressed while the journal is not open.
    void SetJournalProblem(const QString& text) { m_journalProblem = text; }

    // The MACs of the recorders that may have taken new settings (verified, accepted but not
    // seen, in conflict, or interrupted) in any run of this dialog, a rerun's included: the main
    // window searches again after them.
    std::vector<std::string> ChangedMacs() const { return m_results.ChangedMacs(); }
    // Whether the user stopped a run, and how many recorders the runs of this dialog left
    // changed but not verified (interrupted, accepted but not seen, or in conflict, and not
    // verified by a later run).
    bool WasStopped() const { return m_stopped; }
    int ChangedNotVerified() const { return m_results.ChangedNotVerified(); }

signals:
    void CheckFinished();  // on the UI thread, each time a plan check ends (for tests and the main window)
    void RunFinished();    // each time a run ends

private:
    // Construction (batch_dialog.cpp).
    void CreateControls();
    void LayOutControls();
    void ConnectControls();

    // A plan from a file (batch_dialog.cpp).
    void OnLoadPlan();
    bool LoadPlanFile(const QString& path);

    // The run and its results (batch_dialog_run.cpp).
    void OnRun();
    bool JournalReady();
    bool ConfirmRerun();
    void StartRun();
    void OnLineMoved(std::size_t index, LineStage stage, const std::optional<LineOutcome>& outcome);
    void OnPhaseChanged(BatchPhase phase, int secondsLeft);
    void OnCredentialsAsked(int attempt, std::size_t index);
    void OnRunFinished(const std::vector<LineOutcome>& outcomes);
    // The run's outcomes, kept by line: the table shows them and ChangedMacs counts them.
    void KeepOutcomes(const std::vector<LineOutcome>& outcomes);
    void OnRunFailedAgain();
    void OnSaveResults();
    void OnCancel();
    // Asks whether to stop the run; true for Yes.
    bool ConfirmStop();
    void StopRun();

    // Both files.
    void UpdateControls();
    void SetStatus(const QString& text);
    int ShowMessage(const QString& text);

    const BatchOptions m_options;
    const std::vector<DeviceView> m_selected;
    const Credentials m_first;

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
    BatchProgressBar* m_progress = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_failedAgainButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    BatchColumnFit* m_columns = nullptr;

    // UI thread only.
    BatchResults m_results;
    // The run that goes on: the plan row of each of its lines.
    std::vector<std::size_t> m_runRows;
    BatchRunFlow m_flow;
    CloseProtocol m_close;
    bool m_abandoning = false;
    bool m_stopped = false;
    QString m_journalProblem;
    // The plan and its check; destroyed before the widgets it shows them in, and after the
    // session whose check it waits for.
    std::unique_ptr<BatchCheckFlow> m_check;

    // The check and the run; destroyed, and its worker joined, before the options it uses.
    std::unique_ptr<BatchSession> m_session;
};

}  // namespace vexor
