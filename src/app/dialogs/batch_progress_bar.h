#pragma once

#include "workflow/batch_run.h"

#include <QProgressBar>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

class QTimer;

namespace vexor {

// The progress bar of "Assign addresses". During a check it only says that work goes on. During
// a run it moves through the sending, the settle and the verifying search, each by what it has
// done or by the time it has taken of the time it takes; it never goes back, and from Stop on it
// stays where the run was: the phases a stopped run passes through at once (the settle cut
// short, the verifying search not run) are no progress.
class BatchProgressBar : public QProgressBar {
    Q_OBJECT

public:
    // `settle` and `search`: how long the settle and the verifying search of a run take.
    BatchProgressBar(std::chrono::milliseconds settle, std::chrono::milliseconds search, QWidget* parent);

    // A check runs: no measure, only motion.
    void ShowChecking();
    // Empty, for the run to come: what a run before it reached is in the table, and its
    // "stopped at" would now read as this run's.
    void ShowReady();
    // Nothing ran, which the bar says rather than a percentage.
    void ShowNothingSent();

    // A run of `lines` is about to start: the bar empties and learns what will be sent.
    void Prepare(const std::vector<CheckedLine>& lines);
    // The run has started: the bar follows it.
    void Follow();
    // A line of the run reached `stage`.
    void NoteStage(std::size_t index, LineStage stage);
    void NotePhase(BatchPhase phase);
    // To where the run is now; also each step of the timer while the bar follows a run.
    void Advance();
    // Stop was asked, or the window closes: the bar stays where it is.
    void Hold();
    // A run that ended by itself fills the bar; one stopped or cancelled keeps where it got to,
    // and says so, so that no stopped run reads as complete.
    void End(bool completed);

    // How many lines of the run have accepted their new settings and wait for verification.
    int Accepted() const;

private:
    const std::chrono::milliseconds m_settle;
    const std::chrono::milliseconds m_search;
    QTimer* m_timer = nullptr;
    bool m_following = false;
    // The run that goes on: the last stage each of its lines reached, how many are sent, and its
    // phase, once it has said one.
    std::vector<LineStage> m_stages;
    std::size_t m_sending = 0;
    std::optional<BatchPhase> m_phase;
    std::chrono::steady_clock::time_point m_phaseStart;
};

}  // namespace vexor
