#include "commands.h"

#include "device_lookup.h"
#include "device_output.h"
#include "discovery/accessors.h"
#include "discovery/device_view.h"
#include "journal_file.h"
#include "login_input.h"
#include "platform/terminal.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"
#include "stop_signals.h"
#include "workflow/address_guard.h"
#include "workflow/apply_checks.h"
#include "workflow/change_journal.h"
#include "workflow/settings_change.h"

#include <iostream>
#include <optional>
#include <unistd.h>

namespace vexor::cli {
namespace {

// Messages may carry a recorder's name, which comes from the network.
void Error(const std::string& message) {
    std::cerr << "vexor-cli: " << PrintableText(message) << "\n";
}

bool ParseAddressOption(const char* option, const std::string& text, Ipv4& parsed) {
    if (const auto address = Ipv4::Parse(text)) {
        parsed = *address;
        return true;
    }
    Error(std::string(option) + " '" + text + "' is not a dotted IPv4 address (four numbers 0-255, no leading zeros)");
    return false;
}

int ExitCodeOf(const ChangeOutcome& outcome) {
    switch (outcome.result) {
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
            return kOk;
        case ChangeResult::AcceptedNotSeen:
        case ChangeResult::Conflict:
            return kNotConfirmed;
        case ChangeResult::RefusedLogin:
            return kLoginFailed;
        case ChangeResult::NotAnswered:
        case ChangeResult::SettingsTimedOut:
            return kTimedOut;
        case ChangeResult::SettingsRefused:
            return kSettingsFailed;
        case ChangeResult::AddressHeld:
            return kUsage;
        case ChangeResult::NotSent:
            // A journal that cannot record the change stops it before anything is sent, as one
            // that cannot be opened does.
            if (outcome.unrecorded) return kUsage;
            // Credentials the recorder's protocol or character set cannot carry are the user's input.
            switch (outcome.requestError) {
                case RequestError::UserNameTooLong:
                case RequestError::PasswordTooLong:
                case RequestError::DeviceNameTooLong:
                case RequestError::NotConvertible:
                    return kUsage;
                case RequestError::None:
                case RequestError::ClientClosed:
                case RequestError::SendFailed:
                    break;
            }
            return kCheckNetwork;
        case ChangeResult::Cancelled:
        case ChangeResult::Interrupted:
            return kCheckNetwork;
    }
    return kCheckNetwork;
}

// What to say instead of sending settings the recorder has already: sending them would cost a
// login, a restart of its network and the 20 s wait, and change nothing.
std::optional<std::string> AlreadySet(const DeviceRecord& record, const NewSettings& settings,
                                      const std::string& charset) {
    const DeviceView view = ViewOfRecord(record, {}, charset);
    const std::string name = view.name.empty() ? view.mac : view.name;
    const std::string unchanged = ": nothing to change, nothing was sent";
    // By the mode the recorder reports: PPPoE keeps the DHCP byte off and a recorder with no mode
    // has it at neither value, yet either one's mode would change.
    if (settings.dhcp) {
        if (view.mode != AddressMode::Dhcp) return std::nullopt;
        return name + " already takes its address by DHCP" + unchanged;
    }
    if (view.mode != AddressMode::Static || view.ipValue != settings.ip || view.netmaskValue != settings.netmask ||
        view.gatewayValue != settings.gateway) {
        return std::nullopt;
    }
    return name + " already answers at " + view.ip + " with netmask " + view.netmask + " and gateway " + view.gateway +
           unchanged;
}

class Countdown {
public:
    void Show(ChangePhase phase, int seconds) {
        if (!show_) return;
        switch (phase) {
            case ChangePhase::Checking:
                std::cerr << "\rChecking that the address is free..." << std::flush;
                break;
            case ChangePhase::Login:
            case ChangePhase::Settings:
                // A prompt for credentials may follow: it starts on a clean line.
                Clear();
                break;
            case ChangePhase::Settling:
                std::cerr << "\rPlease wait while setting. remain " << seconds << " seconds " << std::flush;
                break;
            case ChangePhase::Verifying:
                std::cerr << "\r" << std::string(50, ' ') << "\rSearching..." << std::flush;
                break;
        }
    }
    void Clear() {
        if (show_) std::cerr << "\r" << std::string(50, ' ') << "\r" << std::flush;
    }

private:
    bool show_ = IsTerminal(STDERR_FILENO);
};

}  // namespace

int RunSetCommand(CliContext& context, const SetArgs& args) {
    StopRequest stop;
    const auto stopped = [&stop](const char* what) {
        Error(std::string("stopped by ") + stop.SignalName() + what);
        return stop.ExitCode();
    };

    Ipv4 ip, netmask, gateway;
    const bool gatewayGiven = !args.gateway.empty();
    if (!args.dhcp) {
        if (!ParseAddressOption("--ip", args.ip, ip) || !ParseAddressOption("--netmask", args.netmask, netmask) ||
            (gatewayGiven && !ParseAddressOption("--gateway", args.gateway, gateway))) {
            return kUsage;
        }
        // The core reads a netmask of 0 as an empty field of the window; here it was typed.
        if (netmask.IsZero()) {
            Error("--netmask 0.0.0.0 is not a usable netmask: it leaves no subnet (a /24 is 255.255.255.0)");
            return kUsage;
        }
        if (auto problem = ExplainApplyInput(ip.Host(), netmask.Host(), gatewayGiven ? gateway.Host() : 0u, false);
            !problem.empty()) {
            Error(problem);
            return kUsage;
        }
    }

    auto login = ReadLoginInput(args.userGiven ? std::optional<std::string>(args.user) : std::nullopt,
                                args.passwordStdin, context.clientOptions.charset, &stop.Wake());
    if (stop.Signal() != 0) return stopped("; nothing was sent");
    if (!login) return kUsage;
    // Before anything is sent: a change is only made where its record can be kept.
    Journal journal;
    if (!OpenJournal(journal)) return kUsage;

    DeviceSearcher searcher(context.searchOptions);
    if (!RunSearch(searcher)) {
        Error("Check network Failed!");
        return kCheckNetwork;
    }
    if (stop.Signal() != 0) return stopped("; nothing was sent");
    const DeviceLookup named = LookupDevice(searcher, args.device, args.all);
    if (named.exitCode != 0) return ReportLookupFailure(searcher, named, context.searchOptions.port, args.all);
    auto lookup = FindChangeTarget(searcher, named.mac, context.clientOptions.target);
    if (!lookup.target) {
        Error(lookup.problem);
        return kNotFound;
    }

    ChangeRequest request;
    request.target = *lookup.target;
    request.holders = HoldersOf(searcher);
    const auto& record = request.target.record;
    request.settings.dhcp = args.dhcp;
    if (args.dhcp) {
        // The recorder takes its address from DHCP; the request carries what it has now.
        const NewSettings current = NewSettings::Of(record.info);
        request.settings.ip = current.ip;
        request.settings.netmask = current.netmask;
        request.settings.gateway = current.gateway;
    } else {
        request.settings.ip = ip;
        request.settings.netmask = netmask;
        // Without --gateway the recorder keeps its gateway, which must then suit the new subnet.
        if (!gatewayGiven) gateway = NewSettings::Of(record.info).gateway;
        if (auto problem = ExplainApplyInput(ip.Host(), netmask.Host(), gateway.Host(), false); !problem.empty()) {
            // Only the gateway can be at fault: the rest passed above.
            Error(problem + " (the recorder's current gateway, kept without --gateway; give --gateway)");
            return kUsage;
        }
        request.settings.gateway = gateway;
    }
    if (const auto same = AlreadySet(record, request.settings, context.clientOptions.charset)) {
        std::cout << PrintableText(*same) << "\n";
        return kOk;
    }
    request.credentials = std::move(login->first);

    ChangeOptions options;
    options.client = context.clientOptions;
    options.search = context.searchOptions;
    options.verify = !args.noWait;
    options.journal = &journal;
    if (args.settleMs) options.settle = std::chrono::milliseconds(*args.settleMs);
    if (args.noWait) options.settle = std::chrono::milliseconds(0);
    SettingsChange change(options);
    Countdown countdown;
    ChangeHooks hooks;
    if (login->mayPrompt) {
        hooks.askCredentials = [&](int attempt) {
            countdown.Clear();
            return PromptCredentials(attempt, login->fixedUser, &stop.Wake());
        };
    }
    hooks.progress = [&](ChangePhase phase, int seconds) { countdown.Show(phase, seconds); };
    bool noted = false;
    hooks.noted = [&](const std::string& note) {
        countdown.Clear();
        Error("note: " + note);
        noted = true;
    };
    const std::string mac = request.target.MacText();
    // A signal now stops the change gently: an answer in flight still arrives and says whether
    // the recorder took the new settings.
    stop.Route([&change] { change.Stop(); });
    const ChangeOutcome outcome = change.Run(std::move(request), hooks);
    stop.Route(nullptr);
    countdown.Clear();

    if (!outcome.note.empty() && !noted) Error("note: " + outcome.note);
    int code = ExitCodeOf(outcome);
    if (outcome.result == ChangeResult::AddressHeld) {
        std::string message = outcome.message;
        if (!message.empty() && message.back() == '.') message.pop_back();
        Error(message + "; nothing was sent");
    } else if (code != kOk) {
        // A conflict's message says plainly that several devices answer at the address, and which.
        Error(outcome.message);
    } else if (outcome.result == ChangeResult::Accepted) {
        std::cerr << "The device " << mac << " accepted the new settings.\n";
    } else {
        std::cout << PrintableText(outcome.message) << "\n";
    }
    if (outcome.unrecorded && outcome.result != ChangeResult::NotSent) {
        Error("the journal of changes lacks some events of this change: " + journal.Error());
    }
    if (stop.Signal() != 0) code = stopped("");
    return code;
}

}  // namespace vexor::cli
