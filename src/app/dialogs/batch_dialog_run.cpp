// The batch window's run through its session, the login prompt the run asks for, and what
// follows a run: the failed lines again, the results saved as CSV, and Cancel.

#include "dialogs/batch_dialog.h"

#include "models/batch_line_model.h"
#include "dialogs/login_dialog.h"

#include "workflow/change_journal.h"
#include "workflow/plan_file.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexor {

namespace {

// A question before a run that leaves lines out, before lines are sent again, or before a run
// is stopped: Yes goes ahead, No (the default, and Escape) leaves things as they are.
void BuildRunQuestion(QDialog& question, const char* name, const QString& text, const QString& detail) {
    question.setObjectName(QString::fromLatin1(name));
    question.setWindowTitle(BatchDialog::tr("Assign addresses"));
    auto* label = new QLabel(text, &question);
    label->setObjectName(QStringLiteral("questionText"));
    label->setTextFormat(Qt::PlainText);
    auto* detailLabel = new QLabel(detail, &question);
    detailLabel->setObjectName(QStringLiteral("questionDetail"));
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setWordWrap(true);
    auto* yes = new QPushButton(BatchDialog::tr("&Yes"), &question);
    yes->setObjectName(QStringLiteral("yesButton"));
    yes->setAccessibleName(BatchDialog::tr("Yes"));
    auto* no = new QPushButton(BatchDialog::tr("&No"), &question);
    no->setObjectName(QStringLiteral("noButton"));
    no->setAccessibleName(BatchDialog::tr("No"));
    no->setDefault(true);
    QObject::connect(yes, &QPushButton::clicked, &question, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, &question, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(&question);
    layout->addWidget(label);
    layout->addWidget(detailLabel);
    layout->addLayout(buttons);
    // Settled before the window exists, like the login prompt.
    question.ensurePolished();
    question.setFixedSize(question.sizeHint());
    no->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void BatchDialog::OnRun() {
    const std::size_t runnable = RunnableCount();
    if (m_work != Work::None || m_closing || runnable == 0) return;
    if (!JournalReady()) return;
    if (!m_rows.empty()) {
        if (!ConfirmRerun()) {
            // The lines stay as they ended; "Run failed again" asks anew.
            m_rows.clear();
            m_checked.reset();
            SetStatus(tr("Nothing was sent."));
            UpdateControls();
            return;
        }
    } else if (const std::size_t problems = ProblemCount(); problems > 0) {
        QStringList numbers;
        for (const CheckedLine& line : *m_checked) {
            if (!line.Runnable()) numbers << QString::number(line.plan.line);
        }
        QDialog question(this);
        BuildRunQuestion(question, "runOnlyQuestion", tr("Run only the %1 lines without problems?").arg(runnable),
                         tr("Nothing is sent to the %1 lines with problems (lines %2).")
                             .arg(problems)
                             .arg(numbers.join(QStringLiteral(", "))));
        if (RunModal(question) != QDialog::Accepted || m_closing) {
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
    m_runAfterCheck = false;
    SetStatus(why);
    ShowMessage(why);
    return false;
}

// The lines "Run failed again" sends are named before anything goes out: by line number and
// hardware address, as the plan has them.
bool BatchDialog::ConfirmRerun() {
    QStringList sent;
    QStringList held;
    for (const CheckedLine& line : *m_checked) {
        const QString named = tr("line %1 (%2)").arg(line.plan.line).arg(QString::fromStdString(line.plan.mac));
        (line.Runnable() ? sent : held) << named;
    }
    QString detail = tr("Sent again: %1.").arg(sent.join(QStringLiteral(", ")));
    if (!held.isEmpty()) {
        detail += u'\n' + tr("Not sent, for the problems the check found: %1.").arg(held.join(QStringLiteral(", ")));
    }
    QDialog question(this);
    const int count = static_cast<int>(sent.size());
    BuildRunQuestion(question, "runFailedQuestion",
                     count == 1 ? tr("Send the new settings again to %n recorder?", nullptr, count)
                                : tr("Send the new settings again to %n recorders?", nullptr, count),
                     detail);
    return RunModal(question) == QDialog::Accepted && !m_closing;
}

void BatchDialog::StartRun() {
    std::vector<CheckedLine> lines = std::move(*m_checked);
    m_checked.reset();
    // Each line keeps its latest result: a rerun replaces those of the lines it sends, a run of
    // the whole plan all of them.
    m_runRows.clear();
    if (m_rows.empty()) {
        for (std::size_t row = 0; row < lines.size(); ++row) m_runRows.push_back(row);
        m_runLines = lines;
        m_outcomes.assign(lines.size(), LineOutcome{});
    } else {
        m_runRows = std::exchange(m_rows, {});
        for (std::size_t k = 0; k < lines.size() && k < m_runRows.size(); ++k) m_runLines[m_runRows[k]] = lines[k];
    }
    m_model->ClearResults(m_runRows);
    m_stages.assign(lines.size(), LineStage::Waiting);
    m_sending = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const CheckedLine& line) { return line.Runnable(); }));
    m_finished = 0;
    m_stopping = false;
    m_closeAfterStop = false;
    m_progress->setRange(0, static_cast<int>(m_sending));
    m_progress->setValue(0);
    if (!m_session->StartRun(std::move(lines), m_first)) {
        SetStatus(tr("Nothing was sent."));
        UpdateControls();
        return;
    }
    m_work = Work::Running;
    SetStatus(tr("Logging in and sending the new settings…"));
    UpdateControls();
}

void BatchDialog::OnLineMoved(std::size_t index, LineStage stage, const std::optional<LineOutcome>& outcome) {
    if (m_closing || m_work != Work::Running || index >= m_runRows.size()) return;
    m_stages[index] = stage;
    const std::size_t row = m_runRows[index];
    if (stage != LineStage::Finished || !outcome) {
        m_model->SetStage(row, stage);
        return;
    }
    m_model->SetOutcome(row, *outcome);
    if (outcome->result != LineResult::Skipped) ++m_finished;
    m_progress->setValue(static_cast<int>(std::min(m_finished, m_sending)));
}

void BatchDialog::OnPhaseChanged(BatchPhase phase, int secondsLeft) {
    // While the run stops, the status line says so until it has.
    if (m_closing || m_work != Work::Running || m_stopping) return;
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
    if (m_closing || index >= m_runRows.size()) {
        prompt.Answer(std::nullopt);
        return;
    }
    const PlanLine line = m_runLines[m_runRows[index]].plan;
    const QString before = m_status->text();
    if (attempt == 1) {
        SetStatus(tr("The recorder on line %1 (%2) refused the login; the answer is tried on every recorder that "
                     "refuses it.")
                      .arg(line.line)
                      .arg(QString::fromStdString(line.mac)));
    }
    LoginDialog login(attempt, this);
    const int result = RunModal(login);
    if (result != QDialog::Accepted || m_closing || !login.Answer()) {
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
    for (std::size_t k = 0; k < outcomes.size() && k < m_runRows.size(); ++k) {
        const std::size_t row = m_runRows[k];
        if (row >= m_outcomes.size()) continue;
        m_outcomes[row] = outcomes[k];
        if (!m_closing) m_model->SetOutcome(row, m_outcomes[row]);
    }
    RememberChanged();
}

void BatchDialog::OnRunFinished(const std::vector<LineOutcome>& outcomes) {
    KeepOutcomes(outcomes);
    m_work = Work::None;
    if (m_closing) {
        emit RunFinished();
        return;
    }
    std::size_t verified = 0;
    std::size_t skipped = 0;
    for (const LineOutcome& outcome : m_outcomes) {
        verified += outcome.result == LineResult::Verified ? 1 : 0;
        skipped += outcome.result == LineResult::Skipped ? 1 : 0;
    }
    FitColumns();
    m_progress->setValue(m_progress->maximum());
    m_summary->setText(tr("%1 verified, %2 did not end verified, %3 skipped")
                           .arg(verified)
                           .arg(m_outcomes.size() - verified - skipped)
                           .arg(skipped));
    const bool stopped = std::exchange(m_stopping, false);
    SetStatus(stopped ? tr("The run was stopped.")
                      : (m_session->Cancelled() ? tr("The run was cancelled.") : tr("The run has ended.")));
    m_runRows.clear();
    UpdateControls();
    emit RunFinished();
    if (std::exchange(m_closeAfterStop, false)) reject();
}

// The lines that did not end verified run again, checked afresh (their recorders may answer
// elsewhere now) and sent once the user has seen which they are. The other lines keep their
// results, in the table and in the saved file.
void BatchDialog::OnRunFailedAgain() {
    if (m_work != Work::None || m_closing) return;
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < m_outcomes.size() && row < m_plan.size(); ++row) {
        const LineResult result = m_outcomes[row].result;
        if (result != LineResult::Verified && result != LineResult::Skipped) rows.push_back(row);
    }
    if (rows.empty()) return;
    m_rows = std::move(rows);
    ++m_planVersion;
    m_checked.reset();
    m_model->MarkUnchecked(m_rows);
    m_runAfterCheck = true;
    UpdateControls();
    StartCheck();
}

void BatchDialog::OnSaveResults() {
    if (m_work != Work::None || m_closing || m_outcomes.empty()) return;
    QFileDialog dialog(this, tr("Save results"));
    dialog.setObjectName(QStringLiteral("resultsFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({tr("CSV files (*.csv)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (RunModal(dialog) != QDialog::Accepted || m_closing || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    QString error;
    if (!WriteResults(path, error)) {
        ShowMessage(tr("Cannot write the results to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return;
    }
    SetStatus(tr("The results are saved in %1.").arg(QDir::toNativeSeparators(path)));
}

// The columns and result names are those of the command line's JSON output.
bool BatchDialog::WriteResults(const QString& path, QString& error) const {
    const std::string text = ResultsCsv(m_runLines, m_outcomes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void BatchDialog::OnCancel() {
    m_runAfterCheck = false;
    m_checkTimer->stop();
    if (m_work == Work::Checking) {
        // Nothing has been sent: the check simply ends.
        m_session->Cancel();
        SetStatus(tr("Cancelling…"));
    } else if (m_work == Work::Running && !m_stopping && ConfirmStop() && m_work == Work::Running) {
        StopRun();
    }
}

bool BatchDialog::ConfirmStop() {
    const int accepted = static_cast<int>(std::count(m_stages.begin(), m_stages.end(), LineStage::Accepted));
    QString text;
    if (accepted == 0) {
        text = tr("Stop the run?");
    } else if (accepted == 1) {
        text = tr("%n recorder accepted new settings and is not verified yet. Stop anyway?", nullptr, accepted);
    } else {
        text = tr("%n recorders accepted new settings and are not verified yet. Stop anyway?", nullptr, accepted);
    }
    // Built like the other questions of this window, with its size settled before it shows.
    QDialog question(this);
    BuildRunQuestion(question, "stopQuestion", text,
                     tr("Nothing more is sent, and the answers on their way are waited for; recorders not verified "
                        "end interrupted. The results stay here and can be saved."));
    return RunModal(question) == QDialog::Accepted && !m_closing;
}

void BatchDialog::StopRun() {
    if (m_work != Work::Running) return;
    m_session->Stop();
    m_stopping = true;
    m_stopped = true;
    m_runAfterCheck = false;
    SetStatus(tr("Stopping: nothing more is sent; waiting for the answers on their way…"));
    UpdateControls();
}

}  // namespace vexor
