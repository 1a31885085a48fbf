#include "commands.h"

#include "device_lookup.h"
#include "discovery/accessors.h"
#include "login_input.h"
#include "platform/terminal.h"
#include "platform/udp_socket.h"
#include "workflow/apply_checks.h"
#include "workflow/settings_change.h"

#include <iostream>
#include <unistd.h>

namespace vexor::cli {
namespace {

void Error(const std::string& message) {
    std::cerr << "vexor-cli: " << message << "\n";
}

bool ParseAddressOption(const char* option, const std::string& text, Ipv4Bytes& bytes) {
    if (ParseIpv4(text, bytes)) return true;
    Error(std::string(option) + " '" + text + "' is not a dotted IPv4 address (four numbers 0-255, no leading zeros)");
    return false;
}

std::uint32_t Packed(const Ipv4Bytes& bytes) {
    return PackIpv4(bytes.data());
}

int ExitCodeOf(ChangeResult result, const std::string& message) {
    switch (result) {
        case ChangeResult::Verified:
        case ChangeResult::Accepted:
            return kOk;
        case ChangeResult::AcceptedNotSeen:
            return kNotConfirmed;
        case ChangeResult::RefusedLogin:
            return kLoginFailed;
        case ChangeResult::NotAnswered:
        case ChangeResult::SettingsTimedOut:
            return kTimedOut;
        case ChangeResult::SettingsRefused:
            return kSettingsFailed;
        case ChangeResult::NotSent:
            // Credentials the recorder's protocol cannot carry are the user's input.
            return message.find("too long") != std::string::npos || message.find("cannot be written") != std::string::npos
                       ? kUsage
                       : kCheckNetwork;
        case ChangeResult::Cancelled:
            return kCheckNetwork;
    }
    return kCheckNetwork;
}

class Countdown {
public:
    void Show(ChangePhase phase, int seconds) {
        if (!show_) return;
        if (phase == ChangePhase::Settling) {
            std::cerr << "\rPlease wait while setting. remain " << seconds << " seconds " << std::flush;
        } else if (phase == ChangePhase::Verifying) {
            std::cerr << "\r" << std::string(50, ' ') << "\rSearching..." << std::flush;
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
    Ipv4Bytes ip{}, netmask{}, gateway{};
    const bool gatewayGiven = !args.gateway.empty();
    if (!args.dhcp) {
        if (!ParseAddressOption("--ip", args.ip, ip) || !ParseAddressOption("--netmask", args.netmask, netmask) ||
            (gatewayGiven && !ParseAddressOption("--gateway", args.gateway, gateway))) {
            return kUsage;
        }
        if (auto check = CheckApplyInput(Packed(ip), Packed(netmask), gatewayGiven ? Packed(gateway) : 0u, false);
            check != ApplyCheck::Ok) {
            Error(ApplyCheckMessage(check));
            return kUsage;
        }
    }

    auto login = ReadLoginInput(args.userGiven ? std::optional<std::string>(args.user) : std::nullopt,
                                args.passwordStdin, context.clientOptions.charset);
    if (!login) return kUsage;

    DeviceSearcher searcher(context.searchOptions);
    if (!RunSearch(searcher)) {
        Error("Check network Failed!");
        return kCheckNetwork;
    }
    const DeviceLookup named = LookupDevice(searcher, args.device, args.all);
    if (named.exitCode != 0) return ReportLookupFailure(searcher, named, context.searchOptions.port, args.all);
    auto lookup = FindChangeTarget(searcher, named.mac, context.clientOptions.target);
    if (!lookup.target) {
        Error(lookup.problem);
        return kNotFound;
    }

    ChangeRequest request;
    request.target = *lookup.target;
    const auto& record = request.target.record;
    request.settings.dhcp = args.dhcp;
    if (args.dhcp) {
        // The recorder takes its address from DHCP; the request carries what it has now.
        std::copy_n(record.info.data() + info::kIpAddress, 4, request.settings.ip.data());
        std::copy_n(record.info.data() + info::kNetmask, 4, request.settings.netmask.data());
        std::copy_n(record.info.data() + info::kGateway, 4, request.settings.gateway.data());
    } else {
        request.settings.ip = ip;
        request.settings.netmask = netmask;
        // Without --gateway the recorder keeps its gateway, which must then suit the new subnet.
        if (!gatewayGiven) std::copy_n(record.info.data() + info::kGateway, 4, gateway.data());
        if (auto check = CheckApplyInput(Packed(ip), Packed(netmask), Packed(gateway), false);
            check != ApplyCheck::Ok) {
            Error(std::string(ApplyCheckMessage(check)) + " (the recorder's gateway " + FormatIpv4(gateway.data()) +
                  " is outside the new subnet; give --gateway)");
            return kUsage;
        }
        request.settings.gateway = gateway;
    }
    request.credentials = std::move(login->first);

    ChangeOptions options;
    options.client = context.clientOptions;
    options.search = context.searchOptions;
    options.verify = !args.noWait;
    if (args.settleMs) options.settle = std::chrono::milliseconds(*args.settleMs);
    if (args.noWait) options.settle = std::chrono::milliseconds(0);
    SettingsChange change(options);
    Countdown countdown;
    ChangeHooks hooks;
    if (login->mayPrompt) {
        hooks.askCredentials = [&](int attempt) { return PromptCredentials(attempt, login->fixedUser); };
    }
    hooks.progress = [&](ChangePhase phase, int seconds) { countdown.Show(phase, seconds); };
    const std::string mac = request.target.MacText();
    const ChangeOutcome outcome = change.Run(std::move(request), hooks);
    countdown.Clear();

    const int code = ExitCodeOf(outcome.result, outcome.message);
    if (code != kOk) {
        Error(outcome.message);
        return code;
    }
    if (outcome.result == ChangeResult::Accepted) {
        std::cerr << "The device " << mac << " accepted the new settings.\n";
    } else {
        std::cout << outcome.message << "\n";
    }
    return kOk;
}

}  // namespace vexor::cli
