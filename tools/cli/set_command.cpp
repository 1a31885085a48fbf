#include "commands.h"

#include "default_credentials.h"
#include "device_output.h"
#include "discovery/accessors.h"
#include "platform/terminal.h"
#include "platform/udp_socket.h"
#include "workflow/apply_checks.h"
#include "workflow/apply_procedures.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace vexor::cli {
namespace {

using namespace std::chrono_literals;
constexpr auto kPass = 25ms;
constexpr int kLoginPasses = 300;
constexpr int kSettingsPasses = 805;
// The device needs about 20 s to take over new settings; the window waits as long.
constexpr auto kTakeOverTime = 803 * kPass;

bool ParseAddressOption(const char* option, const std::string& text, Ipv4Bytes& bytes) {
    if (ParseIpv4(text, bytes)) return true;
    std::cerr << "vexor-cli: " << option << " '" << text
              << "' is not a dotted IPv4 address (four numbers 0-255, no leading zeros)\n";
    return false;
}

std::uint32_t Packed(const Ipv4Bytes& bytes) {
    return PackIpv4(bytes.data());
}

enum class LoginOutcome { Accepted, Refused, Unanswered, NotSent };

LoginOutcome WaitForLogin(const ConfigClient& client) {
    for (int pass = 0; pass < kLoginPasses; ++pass) {
        std::this_thread::sleep_for(kPass);
        const int state = client.State();
        if (state == Waiting) continue;
        if (state == Ready && client.loginAccepted.load() == 1) return LoginOutcome::Accepted;
        return state == TimedOut ? LoginOutcome::Unanswered : LoginOutcome::Refused;
    }
    // The client's own timer ends every wait after 3 s; this is the outer bound.
    return LoginOutcome::Unanswered;
}

int WaitForSettings(const ConfigClient& client) {
    for (int pass = 0; pass < kSettingsPasses; ++pass) {
        std::this_thread::sleep_for(kPass);
        switch (ClientOutcome(client.State())) {
            case 0:
                continue;
            case 1:
                return kOk;
            case -1:
                return kTimedOut;
            default:
                return kSettingsFailed;
        }
    }
    return kTimedOut;
}

bool PromptCredentials(int attempt, Credentials& credentials) {
    std::cerr << (attempt == 1 ? "Please input your username and password." : "Invalid Username/Password Combination.")
              << "\nUser name (empty to give up): " << std::flush;
    auto user = ReadInputLine(true);
    if (!user || user->empty()) return false;
    std::cerr << "Password: " << std::flush;
    auto password = ReadInputLine(false);
    if (!password) return false;
    credentials.user = *user;
    credentials.password = *password;
    return true;
}

void Countdown(std::chrono::steady_clock::time_point sent) {
    const bool show = IsTerminal(STDERR_FILENO);
    const auto end = sent + kTakeOverTime;
    while (std::chrono::steady_clock::now() < end) {
        if (show) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
            std::cerr << "\rPlease wait while setting. remain " << left.count() << " seconds " << std::flush;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(250ms, end - std::chrono::steady_clock::now()));
    }
    if (show) std::cerr << "\r" << std::string(50, ' ') << "\r" << std::flush;
}

// A PPPoE device reports PPPoE whatever its address mode, so only the other two say
// whether the DHCP choice was taken over.
bool ModeMatches(const std::string& mode, bool dhcp) {
    return mode == "PPPoE" || mode == (dhcp ? "DHCP" : "Static IP");
}

}  // namespace

int RunSetCommand(CliContext& context, const SetArgs& args) {
    Ipv4Bytes ip{}, netmask{}, gateway{};
    if (!args.dhcp) {
        if (!ParseAddressOption("--ip", args.ip, ip) || !ParseAddressOption("--netmask", args.netmask, netmask) ||
            (!args.gateway.empty() && !ParseAddressOption("--gateway", args.gateway, gateway))) {
            return kUsage;
        }
        if (auto check = CheckApplyInput(Packed(ip), Packed(netmask)); check != ApplyCheck::Ok) {
            std::cerr << ApplyCheckMessage(check) << "\n";
            return kUsage;
        }
    }

    Credentials credentials = ReadDefaultCredentials();
    if (args.userGiven) credentials.user = args.user;
    if (args.passwordStdin) {
        auto password = ReadInputLine(true);
        credentials.password = password.value_or("");
    }
    const bool mayPrompt = !args.passwordStdin && IsTerminal(STDIN_FILENO);

    DeviceSearcher searcher(context.searchOptions);
    if (!RunSearch(searcher)) {
        std::cerr << "Check network Failed!\n";
        return kCheckNetwork;
    }
    const int found = FindDevice(searcher, args.device);
    SelectedDevice device;
    if (found < 0 || !FindSelectedDevice(searcher, GetIpText(found, searcher), device)) {
        std::cerr << "Device not found: " << args.device << "\n";
        return kNotFound;
    }

    // Unset fields keep the device's current values, as the window's fields would.
    std::string newIp = args.dhcp ? GetIpText(found, searcher) : args.ip;
    std::string newNetmask = args.dhcp ? GetNetmaskText(found, searcher) : args.netmask;
    std::string newGateway = (args.dhcp || args.gateway.empty()) ? GetGatewayText(found, searcher) : args.gateway;
    if (args.dhcp) {
        ParseIpv4(newIp, ip);
        ParseIpv4(newNetmask, netmask);
        if (auto check = CheckApplyInput(Packed(ip), Packed(netmask)); check != ApplyCheck::Ok) {
            std::cerr << ApplyCheckMessage(check) << "\n";
            return kUsage;
        }
    }

    ConfigClient client(context.clientOptions);
    for (int attempt = 0;;) {
        if (auto error = CheckLoginInput(searcher, client, device.mac, credentials.user, credentials.password);
            error != RequestError::None) {
            std::cerr << RequestErrorText(error) << "\n";
            return kCheckNetwork;
        }
        if (SendLoginRequest(searcher, client, device.ip, device.mac, credentials.user, credentials.password) < 0) {
            std::cerr << "Check network Failed!\n";
            return kCheckNetwork;
        }
        const auto outcome = WaitForLogin(client);
        if (outcome == LoginOutcome::Accepted) break;
        if (!mayPrompt || !PromptCredentials(++attempt, credentials)) {
            std::cerr << (outcome == LoginOutcome::Unanswered
                              ? "Login failed: the device did not answer.\n"
                              : "Login failed: the device refused the user name or password.\n");
            return kLoginFailed;
        }
    }

    const auto sent = std::chrono::steady_clock::now();
    if (SendNetworkSettings(searcher, client, device, args.dhcp ? 1 : 0, newIp, newNetmask, newGateway,
                            device.webPort) < 0) {
        std::cerr << "Network Settings Failed\n";
        return kSettingsFailed;
    }
    if (const int result = WaitForSettings(client); result != kOk) {
        std::cerr << (result == kTimedOut ? "Time out!\n" : "Network Settings Failed\n");
        return result;
    }
    std::cerr << "The device " << device.mac << " accepted the new settings.\n";
    if (args.noWait) return kOk;

    Countdown(sent);
    if (!RunSearch(searcher)) {
        std::cerr << "Check network Failed!\n";
        return kCheckNetwork;
    }
    const int now = searcher.FindIndexByMac(device.mac);
    const bool confirmed = now >= 0 && GetIpText(now, searcher) == newIp &&
                           GetNetmaskText(now, searcher) == newNetmask && GetGatewayText(now, searcher) == newGateway &&
                           ModeMatches(GetModeText(now, searcher), args.dhcp);
    if (!confirmed) {
        std::cerr << "The device accepted the settings but was not seen with them after the wait.\n";
        return kNotConfirmed;
    }
    PrintTable(std::cout, {MakeRow(searcher, now)});
    return kOk;
}

}  // namespace vexor::cli
