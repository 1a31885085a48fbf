#include "commands.h"

#include "login_input.h"
#include "platform/terminal.h"
#include "workflow/batch_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace vexor::cli {
namespace {

// The lines may have been sent, but what to run again was lost.
constexpr int kOutputFailed = 1;
// A plan is a short text file; anything larger is not one.
constexpr std::streamsize kLargestPlan = 4 << 20;

void Error(const std::string& message) {
    std::cerr << "vexor-cli: " << message << "\n";
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Error("cannot read the plan " + path + ": " + std::strerror(errno != 0 ? errno : ENOENT));
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(kLargestPlan) + 1, '\0');
    file.read(text.data(), kLargestPlan + 1);
    if (file.bad()) {
        Error("cannot read the plan " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
        return std::nullopt;
    }
    if (file.gcount() > kLargestPlan) {
        Error("the plan " + path + " is larger than 4 MiB");
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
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
    const char* headers[] = {"LINE", "MAC", "IP", "NETMASK", "GATEWAY", "RESULT", "REASON"};
    std::vector<std::array<std::string, 7>> cells;
    for (const auto& row : rows) {
        cells.push_back({std::to_string(row.plan->line), row.plan->mac, row.plan->ip, row.plan->netmask,
                         row.plan->gateway, row.result, row.reason});
    }
    std::array<std::size_t, 7> width{};
    for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::strlen(headers[c]);
    for (const auto& line : cells) {
        for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], line[c].size());
    }
    const auto print = [&](const auto& texts) {
        std::string text;
        for (std::size_t c = 0; c < width.size(); ++c) {
            const std::string cell = texts[c];
            text += cell;
            if (c + 1 < width.size()) text += std::string(width[c] - cell.size() + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    print(headers);
    for (const auto& line : cells) print(line);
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
                         {"reason", row.reason}});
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

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

bool WriteFailedPlan(const std::string& path, const std::vector<CheckedLine>& lines,
                     const std::vector<LineOutcome>& outcomes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "mac,ip,netmask,gateway\n";
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (outcomes[k].result == LineResult::Verified) continue;
        const PlanLine& line = lines[k].plan;
        file << CsvField(line.mac) << ',' << CsvField(line.ip) << ',' << CsvField(line.netmask) << ','
             << CsvField(line.gateway) << '\n';
    }
    file.flush();
    if (file) return true;
    Error("cannot write the failed lines to " + path + ": " + std::strerror(errno != 0 ? errno : EIO));
    return false;
}

// The one progress line on standard error, when that is a terminal. The hooks call it from
// the workers; a credential question silences it until answered.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t sending) : sending_(sending) {}

    void Checking() { Show("Checking the plan: searching and probing the addresses..."); }

    void Line(LineStage stage, const LineOutcome* outcome) {
        std::lock_guard guard(lock_);
        if (stage == LineStage::Accepted) ++accepted_;
        if (stage == LineStage::Finished && outcome != nullptr && outcome->result != LineResult::Skipped &&
            settling_ == 0) {
            ++failed_;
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
               " failed, of " + std::to_string(sending_);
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

// Runs the lines without problems and prints how each line ended.
int SendPlan(BatchRun& batch, const std::vector<CheckedLine>& lines, const LoginInput& login, const BatchArgs& args) {
    const auto sending = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), Runnable));
    ProgressLine progress(sending);
    BatchHooks hooks;
    if (login.mayPrompt) {
        hooks.askCredentials = [&](int attempt, std::size_t index) {
            progress.Pause();
            const auto& line = lines[index].plan;
            if (attempt == 1) {
                std::cerr << "The recorder on line " << line.line << " (" << line.mac
                          << ") refused the login; the answer is tried on every recorder that refuses it.\n";
            }
            auto answer = PromptCredentials(attempt, login.fixedUser);
            progress.Resume();
            return answer;
        };
    }
    hooks.line = [&](std::size_t, LineStage stage, const LineOutcome* outcome) { progress.Line(stage, outcome); };
    hooks.phase = [&](BatchPhase phase, int seconds) { progress.Phase(phase, seconds); };
    const std::vector<LineOutcome> outcomes = batch.Run(lines, login.first, hooks);
    progress.Clear();

    std::vector<Row> rows;
    std::size_t verified = 0;
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        rows.push_back({&lines[k].plan, LineResultName(outcomes[k].result), outcomes[k].reason});
        verified += outcomes[k].result == LineResult::Verified ? 1 : 0;
    }
    Print(args.format, rows);
    if (!args.failedPlan.empty() && !WriteFailedPlan(args.failedPlan, lines, outcomes)) return kOutputFailed;
    if (verified == outcomes.size()) return kOk;
    Error(std::to_string(outcomes.size() - verified) + " of " + std::to_string(outcomes.size()) +
          " lines did not end verified");
    return kNotAllVerified;
}

}  // namespace

int RunBatchCommand(CliContext& context, const BatchArgs& args) {
    const auto text = ReadFile(args.plan);
    if (!text) return kUsage;
    const PlanRead plan = ReadPlan(*text);
    if (!plan.error.empty()) {
        Error(args.plan + ": " + plan.error);
        return kUsage;
    }
    std::optional<LoginInput> login;
    if (!args.dryRun) {
        login = ReadLoginInput(args.userGiven ? std::optional<std::string>(args.user) : std::nullopt,
                               args.passwordStdin, context.clientOptions.charset);
        if (!login) return kUsage;
    }

    BatchOptions options;
    options.change.client = context.clientOptions;
    options.change.search = context.searchOptions;
    if (args.settleMs) options.change.settle = std::chrono::milliseconds(*args.settleMs);
    BatchRun batch(options);

    ProgressLine checking(0);
    checking.Checking();
    const PlanCheck check = batch.Check(plan.lines);
    checking.Clear();
    if (!check.searched) {
        Error("Check network Failed!");
        return kCheckNetwork;
    }
    const bool problems = std::any_of(check.lines.begin(), check.lines.end(), HasProblem);
    if (args.dryRun) {
        Print(args.format, CheckedRows(check.lines, true));
        return problems ? kUsage : kOk;
    }
    if (problems && !args.skipBad) {
        Print(args.format, CheckedRows(check.lines, false));
        Error("the plan has problems on " + LineNumbers(check.lines, HasProblem) +
              "; nothing was sent (--skip-bad sends the other lines)");
        return kUsage;
    }
    if (const auto noted = std::count_if(check.lines.begin(), check.lines.end(), HasNote); noted > 0) {
        std::cerr << "Whether the new address is free was not checked on " << noted << (noted == 1 ? " line" : " lines")
                  << "; --dry-run says which and why.\n";
    }
    return SendPlan(batch, check.lines, *login, args);
}

}  // namespace vexor::cli
