/*
 * Keeps the lines and outcomes of a plan side by side, indexed by plan row, across a full run and
 * the reruns of some rows. Begin stores what is about to be sent, Keep files the outcomes under
 * their rows and then updates the two MAC lists. DropPlan leaves those lists alone, as they span
 * plans. Write saves the table as CSV.
 */
#include "dialogs/batch_results.h"

#include "workflow/plan_file.h"

#include <QSaveFile>

#include <algorithm>

namespace vexor {

void BatchResults::DropPlan() {
    m_lines.clear();
    m_outcomes.clear();
}

void BatchResults::Begin(const std::vector<std::size_t>& rows, const std::vector<CheckedLine>& lines,
                         bool wholePlan) {
    if (wholePlan) {
        m_lines = lines;
        m_outcomes.assign(lines.size(), LineOutcome{});
        return;
    }
    // A rerun's lines are counted from 0 and `rows` maps them back: with rows 2 and 5, lines[1]
    // replaces the line of row 5. The rows refer to the plan of the last full run, which has to
    // come first; their old outcomes stay until Keep.
    for (std::size_t k = 0; k < lines.size() && k < rows.size(); ++k) m_lines[rows[k]] = lines[k];
}

void BatchResults::Keep(const std::vector<std::size_t>& rows, const std::vector<LineOutcome>& outcomes) {
    for (std::size_t k = 0; k < outcomes.size() && k < rows.size(); ++k) {
        if (rows[k] < m_outcomes.size()) m_outcomes[rows[k]] = outcomes[k];
    }
    RememberChanged();
}

std::vector<std::size_t> BatchResults::FailedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < m_outcomes.size(); ++row) {
        const LineResult result = m_outcomes[row].result;
        if (result != LineResult::Verified && result != LineResult::Skipped) rows.push_back(row);
    }
    return rows;
}

bool BatchResults::Write(const QString& path, QString& error) const {
    const std::string text = ResultsCsv(m_lines, m_outcomes);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an earlier file at `path` as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void BatchResults::RememberChanged() {
    // Goes over the whole plan after each run, not just the rows that ran; the searches in both
    // lists keep a MAC from being entered twice.
    for (std::size_t k = 0; k < m_outcomes.size() && k < m_lines.size(); ++k) {
        const LineResult result = m_outcomes[k].result;
        const std::string& mac = m_lines[k].plan.mac;
        const bool unverified = result == LineResult::AcceptedNotSeen || result == LineResult::Conflict ||
                                result == LineResult::Interrupted;
        if ((unverified || result == LineResult::Verified) &&
            std::find(m_changed.begin(), m_changed.end(), mac) == m_changed.end()) {
            m_changed.push_back(mac);
        }
        const auto listed = std::find(m_unverified.begin(), m_unverified.end(), mac);
        if (unverified && listed == m_unverified.end()) {
            // Any result other than Verified leaves the entry in place, so a recorder whose rerun
            // fails earlier still counts as changed but not verified.
            m_unverified.push_back(mac);
        } else if (result == LineResult::Verified && listed != m_unverified.end()) {
            m_unverified.erase(listed);
        }
    }
}

}  // namespace vexor
