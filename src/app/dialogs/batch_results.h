#pragma once

#include "workflow/batch_run.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace vexor {

// The results of "Assign addresses": each plan line as it was last sent and its latest result,
// the results file, and what the runs left changed. The lines' results go with their plan, so
// that no rerun ever sends the lines of another; what the runs changed is kept across plans, so
// that what the main window is told does not depend on the plan the window shows last.
class BatchResults {
public:
    // Another plan: none of its lines has run.
    void DropPlan();
    // A run begins: of the whole plan (`rows` counts every line, and the results before all go),
    // or of some rows of it, whose lines replace those sent before.
    void Begin(const std::vector<std::size_t>& rows, const std::vector<CheckedLine>& lines, bool wholePlan);
    // The run's outcomes, by its lines (the plan rows `rows`), and what they changed.
    void Keep(const std::vector<std::size_t>& rows, const std::vector<LineOutcome>& outcomes);

    // One entry per plan line once the plan has run; empty before.
    const std::vector<LineOutcome>& Outcomes() const { return m_outcomes; }
    const CheckedLine& Line(std::size_t row) const { return m_lines[row]; }
    // The rows that did not end verified (nor were skipped for a problem): what runs again.
    std::vector<std::size_t> FailedRows() const;

    // The columns and result names are those of the command line's JSON output.
    bool Write(const QString& path, QString& error) const;

    // The MACs of the recorders that may have taken new settings in any run, and how many the
    // runs left changed but not verified (not verified by a later run).
    const std::vector<std::string>& ChangedMacs() const { return m_changed; }
    int ChangedNotVerified() const { return static_cast<int>(m_unverified.size()); }

private:
    void RememberChanged();

    std::vector<CheckedLine> m_lines;
    std::vector<LineOutcome> m_outcomes;
    std::vector<std::string> m_changed;
    std::vector<std::string> m_unverified;
};

}  // namespace vexor
