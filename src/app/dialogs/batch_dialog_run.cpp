// The batch window's run through its session, the login prompt the run asks for, and what
// follows a run: the failed lines again, the results saved as CSV; and Cancel and the close of the
// window, which ask before a run is stopped.

#include "dialogs/batch_dialog.h"

#include "models/batch_line_model.h"
#include "dialogs/login_dialog.h"
#include "dialogs/modal_run.h"
#include "dialogs/batch_check_flow.h"
#include "dialogs/batch_column_fit.h"
#include "dialogs/batch_progress_bar.h"
#include "dialogs/question_dialog.h"

#include "workflow/change_journal.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace vexor {

void BatchDialog::OnRun() {
    const std::size_t runnable = m_check->RunnableCount();
    if (!m_flow.Idle() || m_close.Closing() || runnable == 0) return;
    if (!JournalReady()) return;
    if (!m_check->Rows().empty()) {
        if (!ConfirmRerun()) {
            // The lines stay as they ended; "Run failed again" asks anew. Nothing ran, which the
            // bar says rather than a percentage.
            m_check->Drop();
            m_progress->ShowNothingSent();
            SetStatus(tr("Nothing was sent."));
            UpdateControls();
            return;
        }
    } else if (const std::size_t problems = m_check->ProblemCount(); problems > 0) {
        QStringList numbers;
        for (const CheckedLine& line : m_check->CheckedLines()) {
            if (!line.Runnable()) numbers << QString::number(line.plan.line);
        }
        const int ready = static_cast<int>(runnable);
        const int held = static_cast<int>(problems);
        QuestionDialog question("runOnlyQuestion", tr("Assign addresses"),
                         ready == 1 ? tr("Run only the %n line without problems?", nullptr, ready)
                                    : tr("Run only the %n lines without problems?", nullptr, ready),
                         (held == 1 ? tr("Nothing is sent to the %n line with problems (line %1).", nullptr, held)
                                    : tr("Nothing is sent to the %n lines with problems (lines %1).", nullptr, held))
                             .arg(numbers.join(QStringLiteral(", "))),
                         this);
        if (RunModal(question) != QDialog::Accepted || m_close.Closing()) {
            SetStatus(tr("Nothing was sent."));
            return;
        }
    }
    StartRun();
}

// A change is sent only where it is recorded first.
bool BatchDialog::JournalReady() {
    if (m_options.journal != nullptr && m_options.journal->IsOpen()) return true;
    const QString why = !m_journalProblem.isEmpty()
                            ? m_journalProblem
                            : tr("Nothing was sent: no journal of changes is open, and no change is made that could "
                                 "not be recorded.");
    m_check->ForgetRun();
    SetStatus(why);
    ShowMessage(why);
    return false;
}

// The lines "Run failed again" sends are named before anything goes out: by line number, the
// recorder's name as the table shows it, and the hardware address the plan has.
bool BatchDialog::ConfirmRerun() {
    QStringList sent;
    QStringList held;
    const std::vector<CheckedLine>& checked = m_check->CheckedLines();
    const std::vector<std::size_t>& rows = m_check->Rows();
    for (std::size_t k = 0; k < checked.size(); ++k) {
        const CheckedLine& line = checked[k];
        const std::size_t row = rows.empty() ? k : (k < rows.size() ? rows[k] : m_check->Plan().Lines().size());
        const QString name = m_model->index(static_cast<int>(row), BatchLineModel::kName).data().toString();
        const QString mac = QString::fromStdString(line.plan.mac);
        const QString named = name.isEmpty() ? tr("line %1 (%2)").arg(line.plan.line).arg(mac)
                                             : tr("line %1, %2 (%3)").arg(line.plan.line).arg(name, mac);
        (line.Runnable() ? sent : held) << named;
    }
    QString detail = tr("Sent again: %1.").arg(sent.join(QStringLiteral(", ")));
    if (!held.isEmpty()) {
        detail += u'\n' + tr("Not sent, for the problems the check found: %1.").arg(held.join(QStringLiteral(", ")));
    }
    const int count = static_cast<int>(sent.size());
    QuestionDialog question("runFailedQuestion", tr("Assign addresses"),
                            count == 1 ? tr("Send the new settings again to %n recorder?", nullptr, count)
                                       : tr("Send the new settings again to %n recorders?", nullptr, count),
                            detail, this);
    return RunModal(question) == QDialog::Accepted && !m_close.Closing();
}

void BatchDialog::StartRun() {
    BatchCheckFlow::Taken taken = m_check->Take();
    std::vector<CheckedLine> lines = std::move(taken.lines);
    // Each line keeps its latest result: a rerun replaces those of the lines it sends, a run of
    // the whole plan all of them.
    m_runRows = std::move(taken.rows);
    m_results.Begin(m_runRows, lines, taken.wholePlan);
    m_model->ClearResults(m_runRows);
    m_progress->Prepare(lines);
    if (!m_session->StartRun(std::move(lines), m_first)) {
        SetStatus(tr("Nothing was sent."));
        UpdateControls();
        return;
    }
    m_flow.StartRun();
    m_progress->Follow();
    SetStatus(tr("Logging in and sending the new settings…"));
    UpdateControls();
}

void BatchDialog::OnLineMoved(std::size_t index, LineStage stage, const std::optional<LineOutcome>& outcome) {
    if (m_close.Closing() || !m_flow.Running() || index >= m_runRows.size()) return;
    // A line with a problem ends at once, never sent: it stays out of the bar's steps.
    const bool skipped = outcome && outcome->result == LineResult::Skipped;
    if (!skipped) m_progress->NoteStage(index, stage);
    const std::size_t row = m_runRows[index];
    if (stage != LineStage::Finished || !outcome) {
        m_model->SetStage(row, stage);
        return;
    }
    m_model->SetOutcome(row, *outcome);
    m_columns->NoteReasonWidth(row);
    m_progress->Advance();
}

void BatchDialog::OnPhaseChanged(BatchPhase phase, int secondsLeft) {
    if (m_close.Closing() || !m_flow.Running()) return;
    m_progress->NotePhase(phase);
    // While the run stops, the status line says so until it has.
    if (m_flow.Stopping()) return;
    switch (phase) {
        case BatchPhase::Changing:
            SetStatus(tr("Logging in and sending the new settings…"));
            break;
        case BatchPhase::Settling:
            SetStatus(tr("Waiting for the recorders: %1 s").arg(secondsLeft));
            break;
        case BatchPhase::Verifying:
            SetStatus(tr("Verifying…"));
            break;
    }
}

void BatchDialog::OnCredentialsAsked(int attempt, std::size_t index) {
    PromptBridge& prompt = m_session->Prompt();
    if (m_close.Closing() || index >= m_runRows.size()) {
        prompt.Answer(std::nullopt);
        return;
    }
    const PlanLine line = m_results.Line(m_runRows[index]).plan;
    const QString before = m_status->text();
    if (attempt == 1) {
        SetStatus(tr("The recorder on line %1 (%2) refused the login; the answer is tried on every recorder that "
                     "refuses it.")
                      .arg(line.line)
                      .arg(QString::fromStdString(line.mac)));
    }
    LoginDialog login(attempt, this);
    const int result = RunModal(login);
    if (result != QDialog::Accepted || m_close.Closing() || !login.Answer()) {
        prompt.Answer(std::nullopt);
        return;
    }
    SetStatus(before);
    std::string userText = login.Answer()->userName.toStdString();
    std::string passwordText = login.Answer()->password.toStdString();
    prompt.Answer(Credentials(userText, passwordText));
    WipeText(userText);
    WipeText(passwordText);
}

void BatchDialog::KeepOutcomes(const std::vector<LineOutcome>& outcomes) {
    m_results.Keep(m_runRows, outcomes);
    if (m_close.Closing()) return;
    for (std::size_t k = 0; k < outcomes.size() && k < m_runRows.size(); ++k) {
        const std::size_t row = m_runRows[k];
        if (row < m_results.Outcomes().size()) m_model->SetOutcome(row, m_results.Outcomes()[row]);
    }
}

void BatchDialog::OnRunFinished(const std::vector<LineOutcome>& outcomes) {
    KeepOutcomes(outcomes);
    const BatchRunFlow::State ended = m_flow.End();
    const bool stopped =
        ended == BatchRunFlow::State::Stopping || ended == BatchRunFlow::State::StoppingToClose;
    m_progress->End(!stopped && !m_session->Cancelled());
    if (m_close.Closing()) {
        emit RunFinished();
        return;
    }
    std::size_t verified = 0;
    std::size_t skipped = 0;
    const std::vector<LineOutcome>& kept = m_results.Outcomes();
    for (const LineOutcome& outcome : kept) {
        verified += outcome.result == LineResult::Verified ? 1 : 0;
        skipped += outcome.result == LineResult::Skipped ? 1 : 0;
    }
    m_columns->Fit();
    m_summary->setText(tr("%1 verified, %2 did not end verified, %3 skipped")
                           .arg(verified)
                           .arg(kept.size() - verified - skipped)
                           .arg(skipped));
    SetStatus(stopped ? tr("The run was stopped.")
                      : (m_session->Cancelled() ? tr("The run was cancelled.") : tr("The run has ended.")));
    m_runRows.clear();
    UpdateControls();
    emit RunFinished();
    if (ended == BatchRunFlow::State::StoppingToClose) reject();
}

// The lines that did not end verified run again, checked afresh (their recorders may answer
// elsewhere now) and sent once the user has seen which they are. The other lines keep their
// results, in the table and in the saved file.
void BatchDialog::OnRunFailedAgain() {
    if (!m_flow.Idle() || m_close.Closing()) return;
    // The results go with their plan: every row that ran is a row of the plan shown.
    std::vector<std::size_t> rows = m_results.FailedRows();
    if (rows.empty()) return;
    m_check->CheckThenRun(std::move(rows));
}

void BatchDialog::OnSaveResults() {
    if (!m_flow.Idle() || m_close.Closing() || m_results.Outcomes().empty()) return;
    QFileDialog dialog(this, tr("Save results"));
    dialog.setObjectName(QStringLiteral("resultsFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({tr("CSV files (*.csv)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (RunModal(dialog) != QDialog::Accepted || m_close.Closing() || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    QString error;
    if (!m_results.Write(path, error)) {
        ShowMessage(tr("Cannot write the results to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    SetStatus(tr("The results are saved in %1.").arg(QDir::toNativeSeparators(path)));
}

// The session cancels and joins what is left.
BatchDialog::~BatchDialog() {
    m_close.MarkClosing();
    m_session.reset();
}

void BatchDialog::done(int result) {
    // A second close while the first waits for the worker changes nothing.
    if (m_close.Closing()) return;
    if (m_flow.Running() && !m_abandoning) {
        // A run is not cut short behind the user's back: recorders may have taken their new
        // addresses and wait for verification.
        if (m_flow.Stopping()) {
            m_flow.CloseAfterStop();
            SetStatus(tr("Stopping; the window closes once the answers on their way have arrived."));
            return;
        }
        if (!ConfirmStop()) return;
        if (m_flow.Running()) {
            StopRun();
            return;
        }
        // The run ended while the question was open: nothing left to stop, so the close goes on.
    }
    m_check->Halt();
    m_progress->Hold();
    // The worker's last word arrives while the window keeps answering; a cut-short run's
    // outcomes are kept (ChangedMacs), and whoever waits hears that the work ended.
    m_close.Close(*this, [this] { m_session->Cancel(); }, {m_session.get()});
    const BatchRunFlow::State cutShort = m_flow.End();
    if (cutShort == BatchRunFlow::State::Checking) emit CheckFinished();
    if (cutShort != BatchRunFlow::State::Checking && cutShort != BatchRunFlow::State::Editing) emit RunFinished();
    QDialog::done(result);
}

void BatchDialog::Abandon() {
    m_abandoning = true;
    reject();
}

void BatchDialog::OnCancel() {
    m_check->Halt();
    if (m_flow.Current() == BatchRunFlow::State::Checking) {
        // Nothing has been sent: the check simply ends.
        m_session->Cancel();
        SetStatus(tr("Cancelling…"));
    } else if (m_flow.Current() == BatchRunFlow::State::Running && ConfirmStop() &&
               m_flow.Current() == BatchRunFlow::State::Running) {
        StopRun();
    }
}

bool BatchDialog::ConfirmStop() {
    const int accepted = m_progress->Accepted();
    QString text;
    if (accepted == 0) {
        text = tr("Stop the run?");
    } else if (accepted == 1) {
        text = tr("%n recorder accepted new settings and is not verified yet. Stop anyway?", nullptr, accepted);
    } else {
        text = tr("%n recorders accepted new settings and are not verified yet. Stop anyway?", nullptr, accepted);
    }
    const CloseProtocol::Stake stake{
        text,
        tr("Nothing more is sent, and the answers on their way are waited for; recorders not verified end "
           "interrupted."),
        tr("The results stay here and can be saved.")};
    return m_close.AskToStop(*this, tr("Assign addresses"), stake, [](QDialog& question) { return RunModal(question); });
}

void BatchDialog::StopRun() {
    if (m_flow.Current() != BatchRunFlow::State::Running) return;
    m_session->Stop();
    m_flow.Stop();
    m_progress->Hold();
    m_stopped = true;
    m_check->ForgetRun();
    SetStatus(tr("Stopping: nothing more is sent; waiting for the answers on their way…"));
    UpdateControls();
}

}  // namespace vexor
