/*
 * Keeps a plan and its latest check in step. Edits, files and typed addresses end in ShowPlan,
 * which raises m_version, drops the old check and starts a timer; its timeout leads to StartCheck,
 * and the session reports back to OnCheckFinished. There the version tells whether the result
 * still belongs to the plan shown. m_rows narrows a check to some plan rows, and empty means the
 * whole plan. Lines once checked leave through Take, which returns the state to Unchecked.
 */
#include "dialogs/batch_check_flow.h"

#include "models/batch_line_model.h"
#include "session/batch_session.h"
#include "widgets/ipv4_field.h"
#include "dialogs/batch_column_fit.h"
#include "dialogs/batch_progress_bar.h"
#include "dialogs/close_protocol.h"

#include "platform/ipv4.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vexor {

namespace {

// Edits of the fields settle this long before the plan is checked: a check searches for three
// seconds, which each keystroke should not start again.
constexpr int kCheckDelayMs = 600;

std::vector<std::string> MacsOf(const std::vector<DeviceView>& devices) {
    std::vector<std::string> macs;
    for (const DeviceView& device : devices) macs.push_back(device.mac);
    return macs;
}

}  // namespace

BatchCheckFlow::BatchCheckFlow(const std::vector<DeviceView>& selected, const std::string& charset,
                               BatchSession& session, BatchRunFlow& work, const CloseProtocol& close, View view,
                               QObject* parent)
    : QObject(parent),
      m_selected(selected),
      m_charset(charset),
      m_session(session),
      m_work(work),
      m_close(close),
      m_view(view),
      m_timer(new QTimer(this)),
      m_plan(MacsOf(selected)) {
    setObjectName(QStringLiteral("checkFlow"));
    m_timer->setObjectName(QStringLiteral("checkTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(kCheckDelayMs);
    connect(m_timer, &QTimer::timeout, this, &BatchCheckFlow::StartCheck);
    // One handler serves the three fields, because a change in any of them renumbers the whole
    // selection.
    for (Ipv4Field* field : {&m_view.first, &m_view.netmask, &m_view.gateway}) {
        connect(field, &Ipv4Field::AddressEdited, this, &BatchCheckFlow::OnFieldsEdited);
    }
    connect(&m_session, &BatchSession::CheckFinished, this, &BatchCheckFlow::OnCheckFinished);
}

BatchRunFlow::Plan BatchCheckFlow::Offers() const {
    BatchRunFlow::Plan plan;
    plan.numbered = m_plan.Numbered();
    plan.hasLines = !m_plan.Lines().empty();
    plan.runnable = RunnableCount() > 0;
    return plan;
}

std::size_t BatchCheckFlow::RunnableCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_checked.begin(), m_checked.end(), [](const CheckedLine& line) { return line.Runnable(); }));
}

std::size_t BatchCheckFlow::ProblemCount() const {
    return m_checked.size() - RunnableCount();
}

// The fields matter only to a numbered plan, so edits are ignored for a loaded one and during a
// run. What was passed over is forgotten first, as it was found for the earlier field values.
void BatchCheckFlow::OnFieldsEdited() {
    if (!m_plan.Numbered() || m_work.Running()) return;
    m_plan.ForgetPassedOver();
    NumberSelection();
}

void BatchCheckFlow::NumberSelection() {
    const auto address = [](const Ipv4Field& field) { return Ipv4::FromHost(field.GetAddress()); };
    m_plan.Number(address(m_view.first), address(m_view.netmask), address(m_view.gateway));
    ShowPlan();
    if (m_plan.Numbered()) m_view.source.setText(m_plan.NumberedSource());
}

void BatchCheckFlow::Load(std::vector<PlanLine> lines, const QString& fileName) {
    m_plan.Load(std::move(lines));
    m_view.source.setText(tr("The plan from %1; the address fields are not used.").arg(fileName));
    ShowPlan();
}

// The row comes from the table and is tested against the plan before use. An unchanged or refused
// text returns before ShowPlan, so the present check and results stay valid.
void BatchCheckFlow::EditAddress(int row, const QString& text) {
    const std::vector<PlanLine>& plan = m_plan.Lines();
    if (m_work.Running() || m_close.Closing() || row < 0 || static_cast<std::size_t>(row) >= plan.size()) return;
    const std::size_t index = static_cast<std::size_t>(row);
    QString refused;
    switch (m_plan.TypeAddress(index, text, refused)) {
        case BatchPlanEdit::Typed::Unchanged:
            return;
        case BatchPlanEdit::Typed::Refused:
            if (!refused.isEmpty()) m_view.status.setText(refused);
            return;
        case BatchPlanEdit::Typed::Taken:
            break;
    }
    // Another plan: checked afresh, and the results of this one go with it.
    if (m_plan.Numbered() && index < m_selected.size()) {
        NumberSelection();
    } else {
        ShowPlan();
    }
    m_view.status.setText(tr("Line %1 takes %2; the plan is checked again.")
                              .arg(plan[index].line)
                              .arg(QString::fromStdString(plan[index].ip)));
}

// A new plan is shown unchecked and checked once the edits settle; a check of an older plan
// still running is cut short, and its result dropped. The results of the plan before, and with
// them what "Run failed again" would send, go with it.
void BatchCheckFlow::ShowPlan() {
    m_rows.clear();
    emit PlanReplaced();
    ++m_version;
    MoveTo(State::Unchecked);
    m_runAfterCheck = false;
    m_view.model.SetPlan(m_plan.Lines(), m_selected);
    m_view.columns.Fit();
    m_view.summary.setText(m_plan.Lines().empty() ? tr("The plan has no lines.") : tr("The plan is not checked yet."));
    if (m_work.Current() == BatchRunFlow::State::Checking) m_session.Cancel();
    // Starting a running timer begins its delay anew: edits at 0, 300 and 500 ms lead to one check
    // at 1100 ms.
    if (!m_plan.Lines().empty()) m_timer->start();
    emit ControlsChanged();
}

// Unlike ShowPlan this emits no PlanReplaced, so results survive. The version still rises, which
// makes a check already under way count as outdated although the plan is the same.
void BatchCheckFlow::CheckAgain() {
    if (m_work.Running() || m_plan.Lines().empty()) return;
    m_rows.clear();
    ++m_version;
    MoveTo(State::Unchecked);
    m_runAfterCheck = false;
    m_view.model.MarkUnchecked({});
    m_view.summary.setText(tr("The plan is not checked yet."));
    if (m_work.Current() == BatchRunFlow::State::Checking) m_session.Cancel();
    m_timer->start();
    emit ControlsChanged();
}

// Expects at least one row, since an empty list would select the whole plan. The rows and the run
// flag are set before StartCheck; if an older check is still ending, both wait for the check that
// its end starts.
void BatchCheckFlow::CheckThenRun(std::vector<std::size_t> rows) {
    m_rows = std::move(rows);
    ++m_version;
    MoveTo(State::Unchecked);
    m_view.model.MarkUnchecked(m_rows);
    m_runAfterCheck = true;
    emit ControlsChanged();
    StartCheck();
}

// The lines are moved out before MoveTo clears m_checked, and wholePlan is read before m_rows is
// emptied. With m_rows {2, 5}, lines[0] belongs to plan row 2 and lines[1] to row 5; a whole plan
// of three lines gets rows {0, 1, 2}.
BatchCheckFlow::Taken BatchCheckFlow::Take() {
    Taken taken;
    taken.lines = std::move(m_checked);
    taken.wholePlan = m_rows.empty();
    if (taken.wholePlan) {
        for (std::size_t row = 0; row < taken.lines.size(); ++row) taken.rows.push_back(row);
    } else {
        taken.rows = std::exchange(m_rows, {});
    }
    MoveTo(State::Unchecked);
    return taken;
}

void BatchCheckFlow::Drop() {
    m_rows.clear();
    MoveTo(State::Unchecked);
}

// Stops only what is still to come: a check already on the worker is not cancelled here and still
// ends in OnCheckFinished.
void BatchCheckFlow::Halt() {
    m_runAfterCheck = false;
    m_timer->stop();
}

void BatchCheckFlow::StartCheck() {
    // Callers may come here directly while the delay runs; a timer left active would ask for the
    // same check a second time.
    m_timer->stop();
    // A check still running ends soon; its end starts this one (OnCheckFinished).
    if (!m_work.Idle() || m_close.Closing() || m_plan.Lines().empty()) return;
    std::vector<PlanLine> plan;
    if (m_rows.empty()) {
        plan = m_plan.Lines();
    } else {
        for (const std::size_t row : m_rows) plan.push_back(m_plan.Lines()[row]);
    }
    // The version travels with the plan and comes back with the result. If the session declines,
    // state and controls stay as they were.
    if (!m_session.StartCheck(std::move(plan), m_version)) return;
    m_work.StartCheck();
    MoveTo(State::Checking);
    m_view.progress.ShowChecking();
    m_view.status.setText(tr("Checking the plan…"));
    emit ControlsChanged();
}

void BatchCheckFlow::OnCheckFinished(int version, const PlanCheck& check) {
    // Ended before anything else, because the restarts below go through StartCheck, which returns
    // unless m_work is idle.
    m_work.EndCheck();
    if (m_close.Closing()) {
        if (m_state == State::Checking) MoveTo(State::Unchecked);
        emit CheckFinished();
        return;
    }
    // A bar for the run to come: what a run before it reached is in the table, and its "stopped
    // at" would now read as this run's.
    m_view.progress.ShowReady();
    const bool cancelled = m_session.Cancelled();
    if (version != m_version) {
        // The plan changed meanwhile: check the one shown.
        m_view.status.clear();
        // An active timer will start the new check itself. If it fired while the old check was
        // running, StartCheck returned without effect, so the check has to start here.
        if (!m_timer->isActive()) StartCheck();
        return;
    }
    if (!check.searched) {
        m_runAfterCheck = false;
        MoveTo(State::Failed);
        m_view.summary.setText(tr("The plan is not checked."));
        m_view.status.setText(cancelled ? tr("The check was cancelled.") : tr("Check network Failed!"));
    } else {
        // Only a whole-plan check is used for renumbering. NumberSelection goes through ShowPlan,
        // which raises the version and arms the timer; the StartCheck that follows stops the timer
        // and checks at once. This repeats until PassOverHeld returns false.
        if (m_rows.empty() && m_plan.PassOverHeld(check)) {
            NumberSelection();
            m_view.status.setText(tr("Numbering again past the addresses that are held…"));
            StartCheck();
            return;
        }
        m_view.model.SetChecked(m_rows, check.lines, m_charset);
        m_view.columns.Fit();
        // Stored before MoveTo, so that slots of StateChanged find the lines, and before
        // ShowCheckSummary, which counts them.
        m_checked = check.lines;
        MoveTo(State::Checked);
        ShowCheckSummary();
        m_view.status.clear();
    }
    emit ControlsChanged();
    emit CheckFinished();
    // The state is tested again because slots of the signals just emitted may have taken the lines
    // or begun closing. The flag is cleared before RunDue, so one request gives one run.
    if (m_runAfterCheck && m_state == State::Checked && !m_close.Closing()) {
        m_runAfterCheck = false;
        emit RunDue();
    }
}

// Both forms go through tr(), so that English reads "1 recorder" without a translation loaded.
void BatchCheckFlow::ShowCheckSummary() {
    // Each checked line is either runnable or a problem: five lines with one runnable read "1
    // recorder ready, 4 with problems".
    const int ready = static_cast<int>(RunnableCount());
    const int problems = static_cast<int>(ProblemCount());
    const QString readyText =
        ready == 1 ? tr("%n recorder ready", nullptr, ready) : tr("%n recorders ready", nullptr, ready);
    m_view.summary.setText(tr("%1, %n with problems", nullptr, problems).arg(readyText));
}

// The lines checked are kept only while they are the plan's latest check.
void BatchCheckFlow::MoveTo(State state) {
    if (state != State::Checked) m_checked.clear();
    if (state == m_state) return;
    // Set before the signal, so that a slot asking Current() gets the new state.
    m_state = state;
    emit StateChanged(state);
}

}  // namespace vexor
