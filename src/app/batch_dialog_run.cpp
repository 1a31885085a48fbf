// The batch window's run on the worker thread, the login prompt it asks for, and what follows
// a run: the failed lines again, the results saved as CSV, and Cancel.

#include "batch_dialog.h"

#include "batch_line_model.h"
#include "login_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vexor {

namespace {

// A control character would end the line or the field for whoever reads the file; it is
// written as a space. The rest is quoted where CSV needs it.
std::string CsvField(const std::string& text) {
    // Works on a copy, so the caller's text keeps its control characters. Line breaks are already
    // spaces when the quoting is decided, which is why only commas and quotes are looked for. For
    // example, a"b,c becomes "a""b,c", while plain text is returned without quotes.
    std::string field = text;
    for (char& c : field) {
        // As a plain char, a UTF-8 byte above 0x7f may be negative and would pass for a control
        // character; unsigned, it is left alone.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    if (field.find_first_of(",\"") == std::string::npos) return field;
    std::string quoted = "\"";
    for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The question before a run that leaves lines out: Yes runs the others, No (the default, and
// Escape) sends nothing.
void BuildRunOnlyQuestion(QDialog& question, const QString& text, const QString& detail) {
    question.setObjectName(QStringLiteral("runOnlyQuestion"));
    // A free function has no tr of its own; borrowing the dialog's keeps these texts in the same
    // translation context.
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
    // The button text carries an ampersand for its shortcut key; the accessible name is given
    // without it.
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
    Q_ASSERT(QThread::currentThread() == thread());
    const std::size_t runnable = RunnableCount();
    if (m_work != Work::None || m_closing || runnable == 0) return;
    if (const std::size_t problems = ProblemCount(); problems > 0) {
        QStringList numbers;
        for (const CheckedLine& line : *m_checked) {
            if (!line.Runnable()) numbers << QString::number(line.plan.line);
        }
        QDialog question(this);
        BuildRunOnlyQuestion(question, tr("Run only the %1 lines without problems?").arg(runnable),
                             tr("Nothing is sent to the %1 lines with problems (lines %2).")
                                 .arg(problems)
                                 .arg(numbers.join(QStringLiteral(", "))));
        // The window can begin to close while the question is open, so m_closing is tested again
        // before anything is sent.
        if (RunModal(question) != QDialog::Accepted || m_closing) {
            SetStatus(tr("Nothing was sent."));
            return;
        }
    }
    StartRun();
}

void BatchDialog::StartRun() {
    // A worker that has finished its work still has to be joined: assigning to a std::thread that
    // is joinable ends the program.
    JoinWorker();
    m_runLines = std::move(*m_checked);
    // The recorders' addresses change with the run: a further run needs a check of its own.
    m_checked.reset();
    m_outcomes.clear();
    m_model->ClearResults();
    // Only runnable lines count towards the progress bar; OnLinesMoved leaves skipped ones out to
    // match. A range from 0 to 0 would turn the bar into a busy indicator, and OnRun starts
    // nothing without a runnable line.
    m_sending = static_cast<std::size_t>(
        std::count_if(m_runLines.begin(), m_runLines.end(), [](const CheckedLine& line) { return line.Runnable(); }));
    m_finished = 0;
    m_progress->setRange(0, static_cast<int>(m_sending));
    m_progress->setValue(0);
    m_batch = std::make_shared<BatchRun>(m_options);
    m_work = Work::Running;
    SetStatus(tr("Logging in and sending the new settings…"));
    UpdateControls();
    // std::thread copies its arguments, so the worker reads its own lines and credentials while
    // the UI thread keeps m_runLines for the prompt and the results. The shared pointer keeps the
    // batch alive on both sides.
    m_worker = std::thread(&BatchDialog::RunWorker, this, m_batch, m_runLines, m_first);
}

void BatchDialog::RunWorker(std::shared_ptr<BatchRun> batch, std::vector<CheckedLine> lines, Credentials first) {
    BatchHooks hooks;
    // The prompt runs on the UI thread; this thread waits for its answer but gives up as soon as
    // the run is cancelled, so a closing window never waits on a waiting worker.
    hooks.askCredentials = [this, &batch](int attempt, std::size_t index) -> std::optional<Credentials> {
        // The promise goes to the UI thread through m_loginAnswer, while the future stays here.
        // Its shared state outlives either side, so an answer given after this thread has stopped
        // waiting does no more than settle an abandoned promise.
        auto answer = std::make_shared<std::promise<std::optional<Credentials>>>();
        auto future = answer->get_future();
        {
            const std::lock_guard lock(m_handOverLock);
            m_loginAnswer = std::move(answer);
            m_loginLine = index;
            m_loginAttempt = attempt;
        }
        QMetaObject::invokeMethod(this, "OnLoginAsked", Qt::QueuedConnection);
        // The wait is cut into 25 ms pieces, so a cancel is noticed about that soon even while the
        // prompt is still open.
        while (future.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
            if (batch->Cancelled()) return std::nullopt;
        }
        return future.get();
    };
    // One queued call takes every move made until it runs.
    hooks.line = [this](std::size_t index, LineStage stage, const LineOutcome* outcome) {
        bool ring = false;
        {
            const std::lock_guard lock(m_handOverLock);
            // Only the move that finds the list empty rings. If three lines move before the UI
            // thread gets to run, one call is queued and takes all three; the next move after that
            // rings again.
            ring = m_moves.empty();
            // The outcome is copied here, so the UI thread does not depend on a pointer that
            // belongs to the running batch.
            m_moves.push_back({index, stage, outcome ? std::optional<LineOutcome>(*outcome) : std::nullopt});
        }
        if (ring) QMetaObject::invokeMethod(this, "OnLinesMoved", Qt::QueuedConnection);
    };
    hooks.phase = [this](BatchPhase phase, int secondsLeft) {
        {
            const std::lock_guard lock(m_handOverLock);
            // Only the newest phase is kept. When several reports pile up, the first queued call
            // shows the last of them and the others find nothing.
            m_phase.emplace(phase, secondsLeft);
        }
        QMetaObject::invokeMethod(this, "OnPhaseChanged", Qt::QueuedConnection);
    };
    std::vector<LineOutcome> outcomes = batch->Run(lines, first, hooks);
    {
        // The result is stored before the call is queued, so OnRunDone finds it whenever it runs.
        const std::lock_guard lock(m_handOverLock);
        m_runResult = std::move(outcomes);
    }
    QMetaObject::invokeMethod(this, "OnRunDone", Qt::QueuedConnection);
}

void BatchDialog::OnLinesMoved() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<LineMove> moves;
    {
        const std::lock_guard lock(m_handOverLock);
        // The list is emptied even if the moves are then dropped. Moves left behind would keep it
        // from being empty, and the worker would never ring again. The swap also keeps the lock
        // short, with no table work done under it.
        moves.swap(m_moves);
    }
    if (m_closing || m_work != Work::Running) return;
    for (const LineMove& move : moves) {
        if (move.stage != LineStage::Finished || !move.outcome) {
            m_model->SetStage(move.index, move.stage);
            continue;
        }
        m_model->SetOutcome(move.index, *move.outcome);
        // Skipped lines are shown but not counted, since m_sending holds only the runnable ones.
        if (move.outcome->result != LineResult::Skipped) ++m_finished;
    }
    m_progress->setValue(static_cast<int>(std::min(m_finished, m_sending)));
}

void BatchDialog::OnPhaseChanged() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::optional<std::pair<BatchPhase, int>> phase;
    {
        const std::lock_guard lock(m_handOverLock);
        // Taken out before the checks below, so a phase left from an ended run is not shown in the
        // next one.
        phase = std::exchange(m_phase, std::nullopt);
    }
    if (!phase || m_closing || m_work != Work::Running) return;
    switch (phase->first) {
        case BatchPhase::Changing:
            SetStatus(tr("Logging in and sending the new settings…"));
            break;
        case BatchPhase::Settling:
            SetStatus(tr("Waiting for the recorders: %1 s").arg(phase->second));
            break;
        case BatchPhase::Verifying:
            SetStatus(tr("Verifying…"));
            break;
    }
}

void BatchDialog::OnLoginAsked() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::shared_ptr<std::promise<std::optional<Credentials>>> answer;
    std::size_t index = 0;
    int attempt = 1;
    {
        const std::lock_guard lock(m_handOverLock);
        // Taking the promise out makes this call its only owner on this side. From here on, every
        // way out must settle it once, because the worker waits until it has an answer or the run
        // is cancelled.
        answer = std::exchange(m_loginAnswer, nullptr);
        index = m_loginLine;
        attempt = m_loginAttempt;
    }
    if (!answer) return;
    // The worker is refused at once when the window is closing or the index lies outside the lines
    // of this run; the index is tested before it is used below.
    if (m_closing || index >= m_runLines.size()) {
        answer->set_value(std::nullopt);
        return;
    }
    const PlanLine& line = m_runLines[index].plan;
    const QString before = m_status->text();
    // The explanation belongs to the first attempt only; later prompts leave the status line
    // alone.
    if (attempt == 1) {
        SetStatus(tr("The recorder on line %1 (%2) refused the login; the answer is tried on every recorder that "
                     "refuses it.")
                      .arg(line.line)
                      .arg(QString::fromStdString(line.mac)));
    }
    QString user;
    QString password;
    CLoginDialog login(attempt, this);
    login.SetTargets(&user, &password);
    const int result = RunModal(login);
    // Closing the window while the prompt is open counts as a refusal, even if the prompt itself
    // was accepted.
    if (result != QDialog::Accepted || m_closing) {
        answer->set_value(std::nullopt);
        return;
    }
    SetStatus(before);
    std::string userText = user.toStdString();
    std::string passwordText = password.toStdString();
    password.fill(QChar(u'\0'));
    answer->set_value(Credentials(userText, passwordText));
    WipeText(userText);
    WipeText(passwordText);
}

void BatchDialog::OnRunDone() {
    Q_ASSERT(QThread::currentThread() == thread());
    std::optional<std::vector<LineOutcome>> outcomes;
    {
        const std::lock_guard lock(m_handOverLock);
        outcomes = std::exchange(m_runResult, std::nullopt);
    }
    if (!outcomes || m_closing) return;
    // The moves queued before the end are shown first, so that the table ends in order.
    OnLinesMoved();
    JoinWorker();
    m_work = Work::None;
    m_outcomes = std::move(*outcomes);
    RememberChanged();
    std::size_t verified = 0;
    std::size_t skipped = 0;
    // Each line gets its final outcome again from the complete result, which replaces whatever
    // stage the table last showed.
    for (std::size_t k = 0; k < m_outcomes.size(); ++k) {
        m_model->SetOutcome(k, m_outcomes[k]);
        verified += m_outcomes[k].result == LineResult::Verified ? 1 : 0;
        skipped += m_outcomes[k].result == LineResult::Skipped ? 1 : 0;
    }
    FitColumns();
    // A cancelled run, or one with lines that ended skipped, can stop short of the maximum; the
    // bar is filled because the run is over.
    m_progress->setValue(m_progress->maximum());
    m_summary->setText(tr("%1 verified, %2 did not end verified, %3 skipped")
                           .arg(verified)
                           .arg(m_outcomes.size() - verified - skipped)
                           .arg(skipped));
    SetStatus(m_batch->Cancelled() ? tr("The run was cancelled.") : tr("The run has ended."));
    UpdateControls();
    emit RunFinished();
}

// The lines that did not end verified make a plan of their own, checked afresh (their
// recorders may answer elsewhere now) and run as soon as the check allows.
void BatchDialog::OnRunFailedAgain() {
    if (m_work != Work::None || m_closing) return;
    std::vector<PlanLine> plan;
    for (std::size_t k = 0; k < m_outcomes.size() && k < m_runLines.size(); ++k) {
        const LineResult result = m_outcomes[k].result;
        if (result != LineResult::Verified && result != LineResult::Skipped) plan.push_back(m_runLines[k].plan);
    }
    if (plan.empty()) return;
    m_numbered = false;
    m_planSource->setText(tr("The lines that did not end verified; the address fields are not used."));
    // OnCancel clears this flag, so cancelling during the check also gives up the run that was to
    // follow.
    m_runAfterCheck = true;
    ShowPlan(std::move(plan));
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
    // A name typed without a suffix gets one: "results" is saved as "results.csv".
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
    std::string text = "line,mac,ip,netmask,gateway,result,reason\n";
    for (std::size_t k = 0; k < m_outcomes.size() && k < m_runLines.size(); ++k) {
        const PlanLine& line = m_runLines[k].plan;
        text += std::to_string(line.line) + ',' + CsvField(line.mac) + ',' + CsvField(line.ip) + ',' +
                CsvField(line.netmask) + ',' + CsvField(line.gateway) + ',' + LineResultName(m_outcomes[k].result) +
                ',' + CsvField(m_outcomes[k].reason) + '\n';
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit. If
    // opening, writing or committing fails, an existing file of that name keeps its old contents.
    // The file is not opened in text mode, so line ends stay a single \n on every platform.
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
    // Stops a check that is still waiting for its timer; one already under way is cancelled below.
    m_checkTimer->stop();
    if (m_work != Work::None && m_batch) {
        // Only asks the worker to stop and returns without joining. For a run, m_work stays set
        // until OnRunDone arrives, so OnRun and OnSaveResults refuse to start meanwhile.
        m_batch->Cancel();
        SetStatus(tr("Cancelling…"));
    }
}

}  // namespace vexor
