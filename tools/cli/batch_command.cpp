#include "commands.h"

#include "cli_system.h"
#include "device_output.h"
#include "journal_file.h"
#include "login_input.h"
#include "platform/terminal.h"
#include "stop_signals.h"
#include "workflow/batch_run.h"
#include "workflow/change_journal.h"
#include "workflow/plan_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <unistd.h>

namespace vexor::cli {
namespace {

// Messages may carry a recorder's name, which comes from the network.
void Error(const std::string& message) {
    std::cerr << "vexor-cli: " << PrintableText(message) << "\n";
}

std::optional<std::string> ReadFile(const std::string& path) {
    PlanFileRead read = ReadPlanFile(path);
    switch (read.failure) {
        case PlanFileRead::Failure::None:
            return std::move(read.text);
        case PlanFileRead::Failure::Unreadable:
            Error("cannot read the plan " + path + ": " + std::strerror(read.error));
            break;
        case PlanFileRead::Failure::TooLarge:
            Error("the plan " + path + " is larger than 4 MiB");
            break;
    }
    return std::nullopt;
}

// One printed row per plan line.
struct Row {
    const PlanLine* plan;
    std::string result;
    std::string reason;
};

std::string Joined(const std::vector<std::string>& parts, const std::string& prefix = "") {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += "; ";
        text += prefix;
        text += part;
    }
    return text;
}

// "line 4" or "lines 4, 9"; empty when no line is picked.
std::string LineNumbers(const std::vector<CheckedLine>& lines, bool (*pick)(const CheckedLine&)) {
    std::string list;
    std::size_t count = 0;
    for (const auto& line : lines) {
        if (!pick(line)) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(line.plan.line);
        ++count;
    }
    return count == 0 ? list : (count == 1 ? "line " : "lines ") + list;
}

bool HasProblem(const CheckedLine& line) {
    return !line.problems.empty();
}

bool Runnable(const CheckedLine& line) {
    return line.Runnable();
}

bool HasNote(const CheckedLine& line) {
    return !line.notes.empty() && line.problems.empty();
}

void PrintTable(std::ostream& out, const std::vector<Row>& rows) {
    std::vector<std::vector<std::string>> cells{{"LINE", "MAC", "IP", "NETMASK", "GATEWAY", "RESULT", "REASON"}};
    for (const auto& row : rows) {
        cells.push_back({std::to_string(row.plan->line), PrintableText(row.plan->mac), PrintableText(row.plan->ip),
                         PrintableText(row.plan->netmask), PrintableText(row.plan->gateway), row.result,
                         PrintableText(row.reason)});
    }
    PrintColumns(out, cells);
}

void PrintJson(std::ostream& out, const std::vector<Row>& rows) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
        array.push_back({{"line", row.plan->line},
                         {"mac", row.plan->mac},
                         {"ip", row.plan->ip},
                         {"netmask", row.plan->netmask},
                         {"gateway", row.plan->gateway},
                         {"result", row.result},
                         {"reason", PrintableText(row.reason)}});
    }
    // Text from the plan file need not be UTF-8; it is printed, not refused.
    out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void Print(const std::string& format, const std::vector<Row>& rows) {
    if (format == "json") {
        PrintJson(std::cout, rows);
    } else {
        PrintTable(std::cout, rows);
    }
}

// --failed-plan: opened (and emptied) before anything is sent, so that a path it cannot be
// written to stops the command while nothing has happened yet; written at the end with every
// line that did not end verified.
class FailedPlan {
public:
    FailedPlan() = default;
    FailedPlan(const FailedPlan&) = delete;
    FailedPlan& operator=(const FailedPlan&) = delete;
    ~FailedPlan() {
        if (file_ != nullptr) std::fclose(file_);
    }

    // True without a path (nothing to write).
    bool Open(const std::string& path) {
        path_ = path;
        if (path.empty()) return true;
        file_ = OpenOutputFile(path);
        if (file_ != nullptr) return true;
        Error("cannot write the failed lines to " + path + ": " + std::strerror(errno) + "; nothing was sent");
        return false;
    }

    // False when they could not be written; says why.
    bool Write(const std::vector<const PlanLine*>& lines) {
        if (file_ == nullptr) return true;
        const std::string text = PlanText(lines);
        errno = 0;
        const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
        const int error = errno != 0 ? errno : EIO;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (written && closed) return true;
        Error("cannot write the failed lines to " + path_ + ": " + std::strerror(written ? errno : error));
        return false;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

std::vector<const PlanLine*> Lines(const std::vector<CheckedLine>& lines, bool (*pick)(const CheckedLine&)) {
    std::vector<const PlanLine*> picked;
    for (const auto& line : lines) {
        if (pick(line)) picked.push_back(&line.plan);
    }
    return picked;
}

std::vector<const PlanLine*> AllLines(const std::vector<PlanLine>& lines) {
    std::vector<const PlanLine*> all;
    for (const auto& line : lines) all.push_back(&line);
    return all;
}

// The one progress line on standard error, when that is a terminal. The hooks call it from
// the workers; a credential question silences it until answered.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t sending) : sending_(sending) {}

    void Checking() { Show("Checking the plan: searching and probing the addresses..."); }

    void Line(std::size_t index, LineStage stage, const LineOutcome* outcome) {
        std::lock_guard guard(lock_);
        if (stage == LineStage::Accepted) {
            ++accepted_;
            acceptedLines_.insert(index);
        }
        // A stop ends the accepted lines too (interrupted): they stay counted as accepted. A line
        // never sent did not fail.
        if (stage == LineStage::Finished && outcome != nullptr && settling_ == 0 && acceptedLines_.count(index) == 0) {
            if (outcome->result == LineResult::NotSent) {
                ++notSent_;
            } else if (outcome->result != LineResult::Skipped) {
                ++failed_;
            }
        }
        if (settling_ == 0) ShowLocked(Changing());
    }

    void Phase(BatchPhase phase, int seconds) {
        std::lock_guard guard(lock_);
        if (phase == BatchPhase::Settling) {
            settling_ = seconds;
            ShowLocked("Please wait while setting. remain " + std::to_string(seconds) + " seconds (" +
                       std::to_string(accepted_) + " accepted)");
        } else if (phase == BatchPhase::Verifying) {
            settling_ = -1;
            ShowLocked("Searching to verify " + std::to_string(accepted_) + " recorders...");
        }
    }

    // Around a question at the terminal.
    void Pause() {
        std::lock_guard guard(lock_);
        ClearLocked();
        paused_ = true;
    }
    void Resume() {
        std::lock_guard guard(lock_);
        paused_ = false;
    }

    void Clear() {
        std::lock_guard guard(lock_);
        ClearLocked();
    }

private:
    std::string Changing() const {
        return "Logins and settings: " + std::to_string(accepted_) + " accepted, " + std::to_string(failed_) +
               " failed, " + (notSent_ == 0 ? "" : std::to_string(notSent_) + " not sent, ") + "of " +
               std::to_string(sending_);
    }
    void Show(const std::string& text) {
        std::lock_guard guard(lock_);
        ShowLocked(text);
    }
    void ShowLocked(const std::string& text) {
        if (!show_ || paused_) return;
        std::cerr << "\r\033[K" << text << std::flush;
        shown_ = true;
    }
    void ClearLocked() {
        if (show_ && shown_) std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }

    const bool show_ = IsTerminal(STDERR_FILENO);
    const std::size_t sending_;
    std::mutex lock_;
    std::size_t accepted_ = 0;
    std::size_t failed_ = 0;
    std::size_t notSent_ = 0;
    std::set<std::size_t> acceptedLines_;
    int settling_ = 0;  // 0 while changing, then the seconds left, -1 while verifying
    bool paused_ = false;
    bool shown_ = false;
};

std::vector<Row> CheckedRows(const std::vector<CheckedLine>& lines, bool dryRun) {
    std::vector<Row> rows;
    const std::string problemLines = LineNumbers(lines, HasProblem);
    for (const auto& line : lines) {
        Row row{&line.plan, "", ""};
        if (dryRun) {
            row.result = line.problems.empty() ? "ready" : "problem";
            row.reason = line.problems.empty() ? Joined(line.notes, "note: ") : Joined(line.problems);
        } else {
            row.result = LineResultName(LineResult::NotSent);
            row.reason = line.problems.empty() ? "nothing was sent: the plan has problems on " + problemLines
                                               : Joined(line.problems);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every line not sent, with why: the report of a command stopped before it sent anything.
std::vector<Row> UnsentRows(const std::vector<PlanLine>& lines, const std::string& reason) {
    std::vector<Row> rows;
    for (const auto& line : lines) rows.push_back({&line, LineResultName(LineResult::NotSent), reason});
    return rows;
}

// Runs the lines without problems and prints how each line ended.
int SendPlan(BatchRun& batch, const std::vector<CheckedLine>& lines, const LoginInput& login, const BatchArgs& args,
             StopRequest& stop, FailedPlan& failedPlan) {
    const auto sending = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), Runnable));
    ProgressLine progress(sending);
    BatchHooks hooks;
    if (login.mayPrompt) {
        hooks.askCredentials = [&](int attempt, std::size_t index) {
            progress.Pause();
            const auto& line = lines[index].plan;
            // Every question names the recorder that refused: after the first answer it may be another.
            std::cerr << "The recorder on line " << line.line << " (" << line.mac << ") refused "
                      << (attempt == 1 ? "the login; the answer is tried on every recorder that refuses it.\n"
                                       : "the login given last.\n");
            auto answer = PromptCredentials(attempt, login.fixedUser, &stop.Wake());
            progress.Resume();
            return answer;
        };
    }
    hooks.line = [&](std::size_t index, LineStage stage, const LineOutcome* outcome) {
        progress.Line(index, stage, outcome);
    };
    hooks.phase = [&](BatchPhase phase, int seconds) { progress.Phase(phase, seconds); };
    // A signal stops the run gently: nothing more is sent, answers in flight still arrive, and
    // every line gets its result.
    stop.Route([&batch] { batch.Stop(); });
    const std::vector<LineOutcome> outcomes = batch.Run(lines, login.first, hooks);
    stop.Route(nullptr);
    progress.Clear();

    std::vector<Row> rows;
    std::vector<const PlanLine*> failed;
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        rows.push_back({&lines[k].plan, LineResultName(outcomes[k].result), outcomes[k].reason});
        if (outcomes[k].result != LineResult::Verified) failed.push_back(&lines[k].plan);
    }
    Print(args.format, rows);
    const bool written = failedPlan.Write(failed);
    const std::string summary = std::to_string(failed.size()) + " of " + std::to_string(outcomes.size()) +
                                " lines did not end verified";
    if (stop.Signal() != 0) {
        Error(std::string("stopped by ") + stop.SignalName() + ": " + summary);
        return stop.ExitCode();
    }
    if (!written) return kOutputFailed;
    if (failed.empty()) return kOk;
    Error(summary);
    return kNotAllVerified;
}

}  // namespace

int RunBatchCommand(CliContext& context, const BatchArgs& args) {
    StopRequest stop;
    const auto text = ReadFile(args.plan);
    if (!text) return kUsage;
    const PlanRead plan = ReadPlan(*text);
    if (!plan.error.empty()) {
        Error(args.plan + ": " + plan.error);
        return kUsage;
    }
    FailedPlan failedPlan;
    if (!failedPlan.Open(args.failedPlan)) return kUsage;
    // Stopped before anything was sent: every line is reported, and all of them are still to do.
    const auto stoppedBeforeSending = [&] {
        const std::string why = std::string("stopped by ") + stop.SignalName() + " before anything was sent";
        Print(args.format, UnsentRows(plan.lines, why));
        failedPlan.Write(AllLines(plan.lines));
        Error(why);
        return stop.ExitCode();
    };

    std::optional<LoginInput> login;
    Journal journal;
    if (!args.dryRun) {
        login = ReadLoginInput(args.userGiven ? std::optional<std::string>(args.user) : std::nullopt,
                               args.passwordStdin, context.clientOptions.charset, &stop.Wake());
        if (stop.Signal() != 0) return stoppedBeforeSending();
        if (!login) return kUsage;
        // Before anything is sent: a change is only made where its record can be kept.
        if (!OpenJournal(journal)) return kUsage;
    }

    BatchOptions options;
    options.change.client = context.clientOptions;
    options.change.search = context.searchOptions;
    if (args.settleMs) options.change.settle = std::chrono::milliseconds(*args.settleMs);
    options.all = args.all;
    if (!args.dryRun) options.journal = &journal;
    BatchRun batch(options);

    ProgressLine checking(0);
    checking.Checking();
    // The check sends nothing to a recorder: a signal simply ends it.
    stop.Route([&batch] { batch.Cancel(); });
    PlanCheck check = batch.Check(plan.lines);
    stop.Route(nullptr);
    // The check does not know this command's flags; the way round a refused model is one of them.
    for (auto& line : check.lines) {
        for (auto& problem : line.problems) {
            if (problem.starts_with("not a listed recorder")) problem += "; add --all to use it anyway";
        }
    }
    checking.Clear();
    if (stop.Signal() != 0) return stoppedBeforeSending();
    if (!check.searched) {
        failedPlan.Write(AllLines(plan.lines));
        Error("Check network Failed!");
        return kCheckNetwork;
    }
    const bool problems = std::any_of(check.lines.begin(), check.lines.end(), HasProblem);
    if (args.dryRun) {
        Print(args.format, CheckedRows(check.lines, true));
        if (!failedPlan.Write(Lines(check.lines, HasProblem))) return kOutputFailed;
        return problems ? kUsage : kOk;
    }
    if (problems && !args.skipBad) {
        Print(args.format, CheckedRows(check.lines, false));
        failedPlan.Write(AllLines(plan.lines));
        Error("the plan has problems on " + LineNumbers(check.lines, HasProblem) +
              "; nothing was sent (--skip-bad sends the other lines)");
        return kUsage;
    }
    if (const auto noted = std::count_if(check.lines.begin(), check.lines.end(), HasNote); noted > 0) {
        std::cerr << "Whether the new address is free was not checked on " << noted << (noted == 1 ? " line" : " lines")
                  << "; --dry-run says which and why.\n";
    }
    return SendPlan(batch, check.lines, *login, args, stop, failedPlan);
}

}  // namespace vexor::cli
