#include "cli_context.h"
#include "cli_system.h"
#include "commands.h"
#include "device_output.h"
#include "discovery/accessors.h"
#include "frontend/journal_location.h"
#include "platform/ipv4.h"
#include "platform/program_folder.h"
#include "site_commands.h"
#include "stop_signals.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

constexpr const char* kVersion = VEXOR_VERSION_TEXT;
constexpr const char* kDeviceHelp =
    "IP address (A.B.C.D) or hardware address (aa:bb:cc:dd:ee:ff, AA-BB-CC-DD-EE-FF or aabbccddeeff) of the "
    "recorder";
// Every line starts with the program's name, so that a script's log says who spoke.
void PrintError(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) std::cerr << "vexor-cli: " << line << "\n";
}

// A password on the command line ends up in the shell's history and the process
// list. Refused before parsing, since the parser's complaint would echo it. People
// shorten long options, and the parser takes no prefixes, so "--pass" would come back
// in its list of unexpected arguments, value and all.
bool PasswordOnCommandLine(int argc, char** argv) {
    constexpr std::string_view kPassword = "--password";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        const std::string_view name = argument.substr(0, argument.find('='));
        if (name == "--password-stdin") continue;
        if (name.starts_with("--pass") || (name.size() >= 4 && kPassword.starts_with(name))) return true;
    }
    return false;
}

// Whatever a user typed comes back in messages at a length a terminal line can hold.
std::string Shortened(const std::string& text) {
    constexpr std::size_t kLongest = 40;
    const std::string printable = vexor::cli::PrintableText(text);
    if (printable.size() <= kLongest) return printable;
    std::size_t cut = kLongest;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(printable[cut]) & 0xC0) == 0x80) --cut;
    return printable.substr(0, cut) + "...";
}

bool IsDeviceArgument(const std::string& device) {
    if (vexor::Ipv4::Parse(device) || vexor::ParseMac(device)) return true;
    std::cerr << "vexor-cli: DEVICE '" << Shortened(device)
              << "' is neither an IPv4 address (A.B.C.D) nor a hardware address (aa:bb:cc:dd:ee:ff)\n";
    return false;
}

// The options before the subcommand that take the next argument as their value.
constexpr std::array<std::string_view, 5> kValueOptions = {"--interface", "--port", "--target", "--charset",
                                                           "--search-ms"};

// Where the subcommand stands: the first argument that is neither an option nor an
// option's value. argc when there is none.
int CommandIndex(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return i + 1 < argc ? i + 1 : argc;
        if (!argument.starts_with("-")) return i;
        if (std::find(kValueOptions.begin(), kValueOptions.end(), argument) != kValueOptions.end()) ++i;
    }
    return argc;
}

// The parser's subcommands, so that a command added there is known here too.
std::vector<std::string> CommandNames(CLI::App& app) {
    std::vector<std::string> names;
    for (const auto* command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text;
}

// A word after a misspelt option may be that option's value rather than a command: the
// parser's complaint about the option says more then.
bool AfterKnownOption(char** argv, int at) {
    if (at == 1) return true;
    const std::string_view before = argv[at - 1];
    if (!before.starts_with("-") || before == "--" || before == "--demo") return true;
    const std::string_view name = before.substr(0, before.find('='));
    return name.size() < before.size() &&
           std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end();
}

// Decimal only: strtod also reads "0x10" as 16, "nan" (every comparison with NaN is false,
// so it would slip through a range check) and leading blanks.
std::string CheckInterval(const std::string& text) {
    const std::string wanted = "expected a number of seconds from 3 to 86400, not '" + Shortened(text) + "'";
    const std::size_t point = text.find('.');
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view whole = std::string_view(text).substr(0, point);
    const std::string_view fraction = point == std::string::npos ? std::string_view() : std::string_view(text).substr(point + 1);
    if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string::npos && fraction.empty())) {
        return wanted;
    }
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(seconds)) return wanted;
    if (seconds < 3.0 || seconds > 86400.0) return wanted;
    return {};
}

// Standard output as the commands write it, through stdio as before, keeping the error of the
// first write that failed: a long output fails in the middle of a command, and by its end errno
// tells of something else.
class OutputBuffer : public std::streambuf {
public:
    int error = 0;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        return Put(&one, 1) ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return Put(text, count) ? count : 0;
    }
    // std::cerr flushes std::cout before each of its own writes, so a write that succeeds
    // leaves errno as it was: a message being printed may still be about to name it.
    int sync() override {
        const int before = errno;
        errno = 0;
        if (std::fflush(stdout) == 0) {
            errno = before;
            return 0;
        }
        Keep(errno);
        return -1;
    }

private:
    bool Put(const char* text, std::streamsize count) {
        const int before = errno;
        errno = 0;
        if (vexor::cli::PutStandardOutput(text, static_cast<std::size_t>(count))) {
            errno = before;
            return true;
        }
        Keep(errno);
        return false;
    }
    void Keep(int cause) {
        if (error == 0) error = cause != 0 ? cause : EIO;
    }
};

// Never destroyed: the standard streams flush once more after main returns.
OutputBuffer& StandardOutput() {
    static auto* buffer = new OutputBuffer;
    return *buffer;
}

// Output that went nowhere must not look like success to a script that reads it. `failedCode`
// replaces a code that already means something else to that script.
int CheckOutput(int code, std::optional<int> failedCode = std::nullopt) {
    errno = 0;
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
    if (!failed) return code;
    const int error = StandardOutput().error != 0 ? StandardOutput().error : errno != 0 ? errno : EIO;
    std::cerr << "vexor-cli: cannot write the output: " << std::strerror(error) << "\n";
    if (failedCode) return *failedCode;
    return code == vexor::cli::kOk ? vexor::cli::kOutputFailed : code;
}

std::vector<const CLI::Option*> AddCommonOptions(CLI::App& app, vexor::cli::CommonOptions& common) {
    std::vector<const CLI::Option*> added;
    added.push_back(
        app.add_option("--interface", common.interfaces,
                       "Local IPv4 address to search through (repeatable; default: every up, broadcast-capable IPv4 "
                       "interface)"));
    added.push_back(app.add_option("--port", common.port, "UDP port of the recorders")->capture_default_str());
    added.push_back(app.add_option("--target", common.target, "Address the probes and requests are sent to")
                        ->capture_default_str());
    added.push_back(app.add_option("--charset", common.charset, "Character set of names and credentials on the wire")
                        ->capture_default_str());
    added.push_back(app.add_flag("--demo", common.demo, "Use a simulated fleet on loopback instead of the network"));
    // Recorders need the protocol's 3 s to answer; a simulator on loopback answers at
    // once, so tests and demonstrations may listen for less.
    added.push_back(app.add_option("--search-ms", common.searchMs,
                                   "Listen this long for the answers to each search (for simulators and tests)")
                        ->check(CLI::Range(1, 600000))
                        ->capture_default_str());
    return added;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vexor::cli;
    vexor::cli::KeepStandardStreamsOpen();
    vexor::cli::PrepareConsoleOutput();
    std::cout.rdbuf(&StandardOutput());
    // The journal's folder follows these names; the window's application object carries the same.
    vexor::SetApplicationNames();
    vexor::UsePortableLocationsIfMarked(QString::fromStdString(vexor::ProgramFolder()));
    if (PasswordOnCommandLine(argc, argv)) {
        std::cerr << "vexor-cli: passwords are not taken on the command line; use --password-stdin or the prompt\n";
        return kUsage;
    }

    CLI::App app{
        "vexor-cli: find network video recorders on the LAN, change their IP settings and open their web "
        "pages.\n\nExit codes: 0 done; 1 the output could not be written; 2 usage error or invalid input; 3 "
        "device not found; 4 check network failed; 5 login refused; 6 network settings failed; "
        "7 the recorder did not answer (time out); 8 accepted but not seen with the new settings after the wait, or "
        "not alone at the new address; 9 batch: some lines did not end verified; 10 diff: the comparison could not "
        "be written (1 is: they differ); 11 open: no web browser could be started; 130/143 set or batch stopped by "
        "SIGINT/SIGTERM. set exits 0 without sending when the recorder already has the settings asked for.",
        "vexor-cli"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    app.fallthrough();

    CommonOptions common;
    const auto commonOptions = AddCommonOptions(app, common);

    SearchArgs search;
    auto* searchCommand = app.add_subcommand("search", "Search once (3 s) and list the recorders found");
    searchCommand->add_flag("--all", search.all, "List every device found, not only recorders of the VXR range");
    searchCommand->add_option("--format", search.format, "Output format")
        ->check(CLI::IsMember({"table", "json", "csv"}))
        ->capture_default_str();
    searchCommand->add_flag("--verbose", search.verbose,
                            "After the list, show on standard error what the search did on each interface");

    InterfacesArgs interfaces;
    auto* interfacesCommand =
        app.add_subcommand("interfaces", "List every IPv4 interface and what a search does with it");
    interfacesCommand->add_flag("--probe", interfaces.probe,
                                "Search once (3 s) and show what was sent and received on each interface");
    interfacesCommand->add_option("--format", interfaces.format, "Output format")
        ->check(CLI::IsMember({"table", "json"}))
        ->capture_default_str();

    WatchArgs watch;
    auto* watchCommand = app.add_subcommand(
        "watch", "Search again and again and print each recorder that appears, changes or is gone, until Ctrl-C");
    watchCommand->add_option("--interval", watch.interval, "Seconds from one search's start to the next's (3 to 86400)")
        ->check(CLI::Validator(CheckInterval, "SECONDS"))
        ->capture_default_str();
    watchCommand->add_option("--format", watch.format, "Output format: a line per event, or a JSON object per line")
        ->check(CLI::IsMember({"table", "jsonl"}))
        ->capture_default_str();
    watchCommand->add_flag("--all", watch.all, "Watch every device, not only recorders of the VXR range");

    SetArgs set;
    auto* setCommand = app.add_subcommand("set", "Change the IP settings of a recorder");
    setCommand->add_option("DEVICE", set.device, kDeviceHelp)->required();
    auto* ip = setCommand->add_option("--ip", set.ip, "New IP address (A.B.C.D)");
    auto* netmask = setCommand->add_option("--netmask", set.netmask, "New netmask (A.B.C.D)");
    auto* gateway = setCommand->add_option("--gateway", set.gateway, "New gateway (A.B.C.D; default: unchanged)");
    auto* dhcp = setCommand->add_flag("--dhcp", set.dhcp, "Let the recorder take its address by DHCP");
    ip->needs(netmask)->excludes(dhcp);
    netmask->needs(ip)->excludes(dhcp);
    gateway->needs(ip);
    auto* user = setCommand->add_option("--user", set.user, "User name for the login (default: the saved default)");
    setCommand->add_flag("--password-stdin", set.passwordStdin,
                         "Read the password from the first line of standard input");
    setCommand->add_flag("--no-wait", set.noWait, "Do not wait for the recorder to take over the new settings");
    setCommand->add_flag("--all", set.all, "Act on any device the search finds, not only recorders of the VXR range");
    // Simulated recorders take their settings over at once; real ones need the 20 s.
    setCommand->add_option("--settle-ms", set.settleMs, "Wait this long for the recorder instead of 20000 ms")
        ->check(CLI::Range(0, 600000))
        ->group("");

    BatchArgs batch;
    auto* batchCommand = app.add_subcommand(
        "batch", "Check a plan (CSV: mac,ip,netmask,gateway) and re-address all its recorders at once");
    batchCommand->add_option("PLAN", batch.plan, "The plan: a CSV file with the header mac,ip,netmask,gateway")
        ->required();
    batchCommand->add_flag("--dry-run", batch.dryRun, "Check and print the plan; send nothing");
    batchCommand->add_flag("--skip-bad", batch.skipBad, "Send the lines without problems when some have one");
    batchCommand->add_option("--format", batch.format, "Output format")
        ->check(CLI::IsMember({"table", "json"}))
        ->capture_default_str();
    auto* batchUser =
        batchCommand->add_option("--user", batch.user, "User name for the logins (default: the saved default)");
    batchCommand->add_flag("--password-stdin", batch.passwordStdin,
                           "Read the password from the first line of standard input");
    batchCommand->add_option("--failed-plan", batch.failedPlan,
                             "Write the lines that did not end verified to this file, as a plan to run again");
    batchCommand->add_option("--settle-ms", batch.settleMs, "Wait this long for the recorders instead of 20000 ms")
        ->check(CLI::Range(0, 600000))
        ->group("");
    batchCommand->add_flag("--all", batch.all,
                           "Act on any device the search finds, not only recorders of the VXR range");

    JournalArgs journal;
    auto* journalCommand =
        app.add_subcommand("journal", "Print the journal of every change made from this account, oldest first");
    auto* journalSince = journalCommand->add_option("--since", journal.since,
                               "Only the entries at or after this UTC time (ISO 8601: 2026-12-16, "
                               "2026-12-16T07:50, 2026-12-16T07:50:26Z)");
    journalCommand->add_option("--format", journal.format, "Output format: a table, or the journal's JSON lines")
        ->check(CLI::IsMember({"table", "jsonl"}))
        ->capture_default_str();

    InventoryArgs inventory;
    auto* inventoryCommand = app.add_subcommand(
        "inventory", "Search once and write the site record: a JSON snapshot, the recorders as CSV, or a report");
    inventoryCommand->add_option("--format", inventory.format, "json: the snapshot; csv; html: the handover report")
        ->check(CLI::IsMember({"json", "csv", "html"}))
        ->capture_default_str();
    inventoryCommand->add_option("--output", inventory.output, "Write to this file instead of standard output");
    inventoryCommand->add_option("--site", inventory.site, "The site's name, as the record shows it");
    inventoryCommand->add_option("--note", inventory.note, "A note on the site, as the record shows it");
    auto* inventorySince = inventoryCommand->add_option("--since", inventory.since,
                                 "Take the journal's changes from this UTC time on (ISO 8601; default: none made "
                                 "before this run)");

    DiffArgs diff;
    auto* diffCommand = app.add_subcommand(
        "diff", "Compare a saved site record with another or with a fresh search: exit 1 when they differ");
    diffCommand->add_option("OLD", diff.older, "A site record written by inventory")->required();
    diffCommand->add_option("NEW", diff.newer, "Another site record (default: search now)");
    diffCommand->add_option("--format", diff.format, "Output format")
        ->check(CLI::IsMember({"table", "json"}))
        ->capture_default_str();

    std::string openDevice;
    bool openAll = false;
    auto* openCommand = app.add_subcommand("open", "Open the web pages of a recorder in the browser");
    openCommand->add_option("DEVICE", openDevice, kDeviceHelp)->required();
    openCommand->add_flag("--all", openAll, "Act on any device the search finds, not only recorders of the VXR range");

    // "help" and "help COMMAND" are "--help" and "COMMAND --help": what people type first.
    std::vector<std::string> words(argv, argv + argc);
    if (const int at = CommandIndex(argc, argv); at < argc) {
        auto commands = CommandNames(app);
        const auto known = [&commands](const std::string& word) {
            return std::find(commands.begin(), commands.end(), word) != commands.end();
        };
        const bool help = words[at] == "help";
        const int named = help ? at + 1 : at;
        if (named < argc && !known(words[named]) && (help || AfterKnownOption(argv, at))) {
            commands.emplace_back("help");
            PrintError("unknown command '" + Shortened(words[named]) + "'; the commands are " + Listed(commands) +
                       "\nrun 'vexor-cli --help' for usage");
            return kUsage;
        }
        if (help) {
            words.erase(words.begin() + at);
            words.emplace_back("--help");
        }
    }
    std::vector<char*> arguments;
    for (auto& word : words) arguments.push_back(word.data());

    // The subcommands' help shows the options they share, which the parser keeps on the program.
    const std::string commonHelp =
        CLI::Formatter().make_group("Common options (before or after the command)", false, commonOptions);
    for (auto* command : app.get_subcommands({})) command->footer(commonHelp);

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
        if (*setCommand && !*dhcp && !*ip) throw CLI::ValidationError("set", "give --ip and --netmask, or --dhcp");
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return CheckOutput(kOk);
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return CheckOutput(kOk);
    } catch (const CLI::CallForVersion&) {
        std::cout << kVersion << "\n";
        return CheckOutput(kOk);
    } catch (const CLI::ParseError& error) {
        PrintError(std::string(error.what()) + "\nrun 'vexor-cli --help' for usage");
        return kUsage;
    }
    // An empty --since would read as no --since at all: the whole journal.
    for (const auto* since : {journalSince, inventorySince}) {
        if (since->count() > 0 && since->as<std::string>().empty()) {
            PrintError("--since '' is not a time: give a UTC time as 2026-12-16, 2026-12-16T07:50 or "
                       "2026-12-16T07:50:26Z");
            return kUsage;
        }
    }
    set.userGiven = user->count() > 0;
    batch.userGiven = batchUser->count() > 0;
    if (*setCommand && !IsDeviceArgument(set.device)) return kUsage;
    if (*openCommand && !IsDeviceArgument(openDevice)) return kUsage;

    // The journal is a file of this account: no search, no demo fleet.
    if (*journalCommand) return CheckOutput(RunJournalCommand(journal));
    // Before the demo fleet's threads start, so that no thread but the command's own
    // waiter takes these signals.
    if (*watchCommand || *setCommand || *batchCommand) BlockStopSignals();
    CliContext context;
    if (!context.Prepare(common)) return kUsage;
    if (*searchCommand) return CheckOutput(RunSearchCommand(context, search));
    if (*interfacesCommand) return CheckOutput(RunInterfacesCommand(context, interfaces));
    if (*watchCommand) return CheckOutput(RunWatchCommand(context, watch));
    if (*setCommand) return CheckOutput(RunSetCommand(context, set));
    if (*batchCommand) return CheckOutput(RunBatchCommand(context, batch));
    if (*inventoryCommand) return CheckOutput(RunInventoryCommand(context, inventory));
    if (*diffCommand) return CheckOutput(RunDiffCommand(context, diff), kDiffNotWritten);
    return CheckOutput(RunOpenCommand(context, openDevice, openAll));
}
