/*
 * Reads a plan file under a size cap and turns plan lines and run results back into CSV text. A
 * failed read comes back in the returned struct, with its text empty. Both writers quote through
 * CsvField, but a plan keeps the user's own wording while results first lose their control
 * characters.
 */
#include "workflow/plan_file.h"

#include "platform/file_path.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace vexor {
namespace {

std::string WithoutControls(std::string text) {
    for (char& c : text) {
        // Without the cast, a UTF-8 byte such as 0xC3 is negative where char is signed and would
        // be blanked as a control.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    return text;
}

}  // namespace

PlanFileRead ReadPlanFile(const std::string& path) {
    PlanFileRead read;
    // Cleared so that an error left by an earlier call is not reported as the reason here.
    errno = 0;
    std::ifstream file(PathOfUtf8(path), std::ios::binary);
    if (!file) {
        read.failure = PlanFileRead::Failure::Unreadable;
        read.error = errno != 0 ? errno : ENOENT;
        // Windows refuses to open a folder as "permission denied", which would send the user to
        // the file's rights; name what it is, as Linux does.
        std::error_code ignored;
        if (std::filesystem::is_directory(PathOfUtf8(path), ignored)) read.error = EISDIR;
        return read;
    }
    constexpr auto kMost = static_cast<std::streamsize>(kLargestPlan);
    // The extra byte tells a full plan from an oversized one: 4194304 bytes pass, 4194305 are
    // refused.
    read.text.assign(kLargestPlan + 1, '\0');
    file.read(read.text.data(), kMost + 1);
    // A file shorter than the buffer sets the end and fail bits, which is normal here; bad alone
    // means a read error.
    if (file.bad()) {
        read.failure = PlanFileRead::Failure::Unreadable;
        read.error = errno != 0 ? errno : EIO;
        read.text.clear();
        return read;
    }
    if (file.gcount() > kMost) {
        read.failure = PlanFileRead::Failure::TooLarge;
        read.text.clear();
        return read;
    }
    read.text.resize(static_cast<std::size_t>(file.gcount()));
    return read;
}

std::string CsvField(const std::string& text) {
    const bool padded = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) != 0 ||
                                          std::isspace(static_cast<unsigned char>(text.back())) != 0);
    if (!padded && text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // Inner quotes are doubled: a "b" becomes "a ""b""".
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string WrittenPlanLine(const PlanLine& line) {
    if (!line.written.empty()) {
        std::string text;
        for (std::size_t k = 0; k < line.written.size(); ++k) {
            if (k > 0) text += ',';
            text += CsvField(line.written[k]);
        }
        return text;
    }
    if (!line.text.empty()) return line.text;
    return CsvField(line.mac) + ',' + CsvField(line.ip) + ',' + CsvField(line.netmask) + ',' + CsvField(line.gateway);
}

std::string PlanText(const std::vector<const PlanLine*>& lines) {
    std::string text = "mac,ip,netmask,gateway\n";
    for (const PlanLine* line : lines) text += WrittenPlanLine(*line) + '\n';
    return text;
}

std::string ResultsCsv(const std::vector<CheckedLine>& lines, const std::vector<LineOutcome>& outcomes) {
    // Blanking comes before quoting, so a trailing line end becomes a blank and still gets its
    // quotes.
    const auto field = [](const std::string& text) { return CsvField(WithoutControls(text)); };
    std::string text = "line,mac,ip,netmask,gateway,result,reason\n";
    // Lines and outcomes pair by index; a line without an outcome gets no row.
    for (std::size_t k = 0; k < outcomes.size() && k < lines.size(); ++k) {
        const PlanLine& line = lines[k].plan;
        text += std::to_string(line.line) + ',' + field(line.mac) + ',' + field(line.ip) + ',' + field(line.netmask) +
                ',' + field(line.gateway) + ',' + LineResultName(outcomes[k].result) + ',' + field(outcomes[k].reason) +
                '\n';
    }
    return text;
}

}  // namespace vexor
