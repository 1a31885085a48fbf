/*
 * Turns the stages and phases of a run into one value from 0 to 1000. Prepare empties the bar and
 * counts the lines to send, Follow starts the timer, and NoteStage and NotePhase record what the
 * run reports. Advance works out the position from these, at each timer step and at each new
 * phase. Hold or End stops that, after which late reports no longer move the bar.
 */
#include "dialogs/batch_progress_bar.h"

#include <QTimer>

#include <algorithm>

namespace vexor {

namespace {

constexpr int kProgressStepMs = 100;
// The sending takes the first 40 %, the settle up to 90 %, the verifying search the rest.
constexpr int kProgressScale = 1000;
constexpr double kSentShare = 0.4;
constexpr double kSettledShare = 0.9;

}  // namespace

BatchProgressBar::BatchProgressBar(std::chrono::milliseconds settle, std::chrono::milliseconds search,
                                   QWidget* parent)
    : QProgressBar(parent), m_settle(settle), m_search(search), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("progressBar"));
    setAccessibleName(tr("Progress"));
    setRange(0, 1);
    setValue(0);
    m_timer->setInterval(kProgressStepMs);
    connect(m_timer, &QTimer::timeout, this, &BatchProgressBar::Advance);
}

void BatchProgressBar::ShowChecking() {
    // An empty range makes QProgressBar show a busy indicator; ShowReady or Prepare gives it a
    // measure again.
    setRange(0, 0);
}

void BatchProgressBar::ShowReady() {
    setRange(0, 1);
    setValue(0);
    resetFormat();
}

void BatchProgressBar::ShowNothingSent() {
    setFormat(tr("nothing sent"));
}

void BatchProgressBar::Prepare(const std::vector<CheckedLine>& lines) {
    m_stages.assign(lines.size(), LineStage::Waiting);
    // Only runnable lines are sent, so they alone make up the whole that Advance divides by, while
    // m_stages has an entry for every line to keep the run's indexes.
    m_sending = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const CheckedLine& line) { return line.Runnable(); }));
    // Until the run names a phase, Advance counts it as sending.
    m_phase.reset();
    setRange(0, kProgressScale);
    setValue(0);
    resetFormat();
}

void BatchProgressBar::Follow() {
    m_following = true;
    m_timer->start();
}

void BatchProgressBar::NoteStage(std::size_t index, LineStage stage) {
    // The bar itself moves at the next timer step.
    if (index < m_stages.size()) m_stages[index] = stage;
}

void BatchProgressBar::NotePhase(BatchPhase phase) {
    // A phase reported again must not restart its clock, or the time already spent in it would be
    // lost.
    if (m_phase == phase) return;
    m_phase = phase;
    m_phaseStart = std::chrono::steady_clock::now();
    Advance();
}

void BatchProgressBar::Hold() {
    m_following = false;
    m_timer->stop();
}

void BatchProgressBar::End(bool completed) {
    Hold();
    m_phase.reset();
    if (completed) {
        setValue(maximum());
        return;
    }
    // Kept one below the maximum, so that the percentage shown cannot read 100.
    setValue(std::min(value(), maximum() - 1));
    setFormat(tr("stopped at %p%"));
}

int BatchProgressBar::Accepted() const {
    // A line that goes on to Finished drops out of this count.
    return static_cast<int>(std::count(m_stages.begin(), m_stages.end(), LineStage::Accepted));
}

void BatchProgressBar::Advance() {
    if (!m_following || m_sending == 0) return;
    const auto share = [this](std::chrono::milliseconds whole) {
        // A phase that takes no time counts as done at once, which also avoids a division by zero.
        if (whole.count() <= 0) return 1.0;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  m_phaseStart);
        return std::min(1.0, static_cast<double>(spent.count()) / static_cast<double>(whole.count()));
    };
    double done = 0;
    if (!m_phase || *m_phase == BatchPhase::Changing) {
        // Each line sent passes three steps: the login, the settings, their acceptance.
        int steps = 0;
        for (const LineStage stage : m_stages) {
            switch (stage) {
                case LineStage::Waiting:
                    break;
                case LineStage::Login:
                    steps += 1;
                    break;
                case LineStage::Settings:
                    steps += 2;
                    break;
                case LineStage::Accepted:
                case LineStage::Finished:
                    steps += 3;
                    break;
            }
        }
        // With 10 lines to send, 5 finished and 1 at its settings, 17 of 30 steps are done: 0.4 *
        // 17 / 30 puts the bar at 226.
        done = kSentShare * std::min(1.0, steps / (3.0 * static_cast<double>(m_sending)));
    } else if (*m_phase == BatchPhase::Settling) {
        // Halfway through the settle this gives 0.4 + 0.5 * 0.5, so 650.
        done = kSentShare + (kSettledShare - kSentShare) * share(m_settle);
    } else {
        // The probes may outlast the search a little; the run's end fills the bar.
        done = kSettledShare + (0.99 - kSettledShare) * share(m_search);
    }
    const int reached = static_cast<int>(done * kProgressScale);
    // Only a higher value is taken, so the bar never goes back, and the cap of 999 leaves the last
    // step to End.
    if (reached > value()) setValue(std::min(reached, kProgressScale - 1));
}

}  // namespace vexor
