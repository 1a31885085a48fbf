#include "workflow/batch_plan.h"

#include "discovery/accessors.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"
#include "workflow/apply_checks.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>

namespace vexor {
namespace {

constexpr std::string_view kHeader = "mac,ip,netmask,gateway";
constexpr std::size_t kFields = 4;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Messages are built by appending: GCC 12 at -O3 takes `"literal" + std::string&&` for an
// overlapping copy (a false -Wrestrict), which warnings-as-errors turns into a failed build.
std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) out += part;
    return out;
}

// A line quoted in a message: control characters would garble a terminal, and a whole
// line of a file that is no plan at all can be long.
std::string Shown(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    std::string shown;
    for (const char c : text.substr(0, kLongest)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    if (text.size() > kLongest) shown += "...";
    return shown;
}

std::string NotAHardwareAddress(const std::string& mac) {
    return Concat({"'", mac, "' is not a hardware address"});
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

// Spreadsheets quote fields as they like; "" inside quotes is one quote. Nullopt for a
// quote left open.
std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && Trim(field).empty()) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.emplace_back(wasQuoted ? field : std::string(Trim(field)));
            field.clear();
            wasQuoted = false;
        } else if (!wasQuoted || (c != ' ' && c != '\t' && c != '\r')) {
            field += c;
        }
    }
    if (quoted) return std::nullopt;
    fields.emplace_back(wasQuoted ? field : std::string(Trim(field)));
    return fields;
}

// Fills line.settings, or names the first thing wrong in line.problem.
void ReadSettings(PlanLine& line) {
    if (Lower(line.ip) == "dhcp") {
        line.ip = "dhcp";
        line.settings.dhcp = true;
        if (!line.netmask.empty() || !line.gateway.empty()) {
            line.problem = "with dhcp the netmask and gateway stay empty";
        }
        return;
    }
    const struct {
        const char* name;
        const std::string& text;
        Ipv4& address;
        bool mayBeEmpty;
    } fields[] = {
        {"ip", line.ip, line.settings.ip, false},
        {"netmask", line.netmask, line.settings.netmask, false},
        {"gateway", line.gateway, line.settings.gateway, true},
    };
    for (const auto& field : fields) {
        if (field.mayBeEmpty && field.text.empty()) continue;
        const auto address = Ipv4::Parse(field.text);
        if (!address) {
            line.problem = Concat({field.name, " '", field.text, "' is not a dotted IPv4 address"});
            return;
        }
        field.address = *address;
    }
    const std::uint32_t ip = line.settings.ip.Host();
    const std::uint32_t netmask = line.settings.netmask.Host();
    const std::uint32_t gateway = line.settings.gateway.Host();
    // A plan always has its netmask written out, a numbered one too; the checks' "no netmask was
    // given" speaks of an empty field of the window.
    if (netmask == 0 && CheckApplyInput(ip, netmask, gateway, false) == ApplyCheck::InvalidNetmask) {
        line.problem = "Invalid Netmask! 0.0.0.0 is not a usable netmask: it leaves no subnet";
        return;
    }
    line.problem = ExplainApplyInput(ip, netmask, gateway, false);
}

PlanLine ReadLine(int number, std::string_view text) {
    PlanLine line;
    line.line = number;
    line.text = std::string(text);
    const auto fields = SplitFields(text);
    if (fields) line.written = *fields;
    if (!fields) {
        line.problem = "a quote is not closed";
        return line;
    }
    if (fields->size() != kFields) {
        line.problem = Concat({"expected 4 fields (mac,ip,netmask,gateway), found ", std::to_string(fields->size())});
        if (!fields->empty()) line.mac = (*fields)[0];
        return line;
    }
    line.mac = (*fields)[0];
    line.ip = (*fields)[1];
    line.netmask = (*fields)[2];
    line.gateway = (*fields)[3];
    if (const auto mac = ParseMac(line.mac)) {
        line.mac = FormatMac(mac->data());
    } else {
        line.problem = NotAHardwareAddress(line.mac);
        return line;
    }
    ReadSettings(line);
    return line;
}

}  // namespace

PlanRead ReadPlan(std::string_view csv) {
    PlanRead plan;
    // Spreadsheet programs start a UTF-8 file with a byte order mark.
    if (csv.starts_with("\xEF\xBB\xBF")) csv.remove_prefix(3);
    int number = 0;
    bool header = false;
    while (!csv.empty()) {
        const std::size_t end = csv.find('\n');
        const std::string_view text = Trim(csv.substr(0, end));
        csv.remove_prefix(end == std::string_view::npos ? csv.size() : end + 1);
        ++number;
        // Comments and blank lines may stand before the header too, to say what the plan is for.
        if (text.empty() || text.front() == '#') continue;
        if (!header) {
            std::string fields;
            if (const auto split = SplitFields(text)) {
                for (const auto& field : *split) {
                    if (!fields.empty()) fields += ',';
                    fields += Lower(field);
                }
            }
            if (fields != kHeader) {
                plan.error = Concat(
                    {"line ", std::to_string(number), " must be the header ", kHeader, ", not '", Shown(text), "'"});
                return plan;
            }
            header = true;
            continue;
        }
        plan.lines.push_back(ReadLine(number, text));
    }
    if (!header) {
        plan.error = number == 0 ? Concat({"the plan is empty; line 1 must be the header ", kHeader})
                                 : Concat({"the plan has no header ", kHeader, ", only blank or comment lines"});
    } else if (plan.lines.empty()) {
        plan.error = "the plan lists no recorder";
    }
    return plan;
}

std::vector<PlanLine> NumberPlan(const std::vector<std::string>& macs, Ipv4 first, Ipv4 netmask, Ipv4 gateway,
                                 const std::vector<std::string>& passOver) {
    std::vector<PlanLine> plan;
    // Counted past 32 bits, so that running off the end is seen, skipped addresses or not.
    constexpr std::uint64_t kLast = 0xFFFFFFFFu;
    std::uint64_t next = first.Host();
    const auto passed = [&passOver](std::uint64_t packed) {
        const std::string text = Ipv4::FromHost(static_cast<std::uint32_t>(packed)).ToString();
        return std::find(passOver.begin(), passOver.end(), text) != passOver.end();
    };
    for (std::size_t k = 0; k < macs.size(); ++k) {
        PlanLine line;
        line.line = static_cast<int>(k + 1);
        line.mac = macs[k];
        if (const auto mac = ParseMac(line.mac)) line.mac = FormatMac(mac->data());
        while (next <= kLast && passed(next)) ++next;
        const bool past = next > kLast;
        const auto packed = static_cast<std::uint32_t>(next++);
        line.ip = Ipv4::FromHost(packed).ToString();
        line.netmask = netmask.ToString();
        line.gateway = gateway.IsZero() ? std::string() : gateway.ToString();
        line.written = {line.mac, line.ip, line.netmask, line.gateway};
        if (!ParseMac(line.mac)) {
            line.problem = NotAHardwareAddress(line.mac);
        } else if (past) {
            line.problem = "the numbering runs past 255.255.255.255";
        } else {
            ReadSettings(line);
        }
        plan.push_back(std::move(line));
    }
    return plan;
}

void SetPlanAddress(PlanLine& line, const std::string& ip) {
    line.ip = ip;
    if (line.written.size() > 1) line.written[1] = ip;
    // The line as written no longer says what it holds; its fields do.
    line.text.clear();
    line.problem.clear();
    line.settings = NewSettings{};
    if (!ParseMac(line.mac)) {
        line.problem = NotAHardwareAddress(line.mac);
        return;
    }
    ReadSettings(line);
}

}  // namespace vexor
