#pragma once

#include "workflow/batch_check.h"
#include "workflow/batch_plan.h"
#include "workflow/batch_run.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vexor {

// A plan is a short text file; anything larger is not one.
inline constexpr std::size_t kLargestPlan = 4 << 20;

struct PlanFileRead {
    enum class Failure { None, Unreadable, TooLarge };
    Failure failure = Failure::None;
    int error = 0;     // for Unreadable: the errno that says why
    std::string text;  // the whole file when it could be read
};

// The plan file's text, read no further than one byte past kLargestPlan.
PlanFileRead ReadPlanFile(const std::string& path);

// A CSV field, quoted where a reader would split or trim it otherwise: a comma, a quote, a
// line end, or a blank at either end.
std::string CsvField(const std::string& text);

// The line as the user wrote it: its fields, quoted where they must be, or its text where it
// could not be split.
std::string WrittenPlanLine(const PlanLine& line);

// A plan of these lines, header first, each line as written: what is saved to run them again.
std::string PlanText(const std::vector<const PlanLine*>& lines);

// The results of a run, a row per line: line,mac,ip,netmask,gateway,result,reason, the result
// by LineResultName. A control character would end a field or the row for whoever reads the
// file; it is written as a space.
std::string ResultsCsv(const std::vector<CheckedLine>& lines, const std::vector<LineOutcome>& outcomes);

}  // namespace vexor
