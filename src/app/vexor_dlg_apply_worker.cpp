// The apply worker: one run of a settings change, login then new settings, on its own thread.

#include "vexor_dlg.h"

#include "ipv4_field.h"

#include "discovery/accessors.h"

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vexor {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(25);
constexpr int kCountdownSeconds = 20;
// 300 passes of 25 ms for the login answer: 7.5 s against the client's own 3 s.
constexpr int kLoginPasses = 300;
// An accepted change is waited out until pass 802, about 20 s, while the device takes over its
// new settings; the countdown shows the same 20 s.
constexpr int kSettingsPasses = 805;
constexpr int kSettingsDonePass = 802;

std::string FormatPacked(quint32 packed) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>((packed >> 24) & 0xFF),
                  static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                  static_cast<int>(packed & 0xFF));
    return text;
}

}  // namespace

void CVexorDlg::ApplyWorker() {
    m_countdown.store(kCountdownSeconds, std::memory_order_release);
    m_applyResult.store(ResultNone, std::memory_order_release);

    // Everything the UI thread may change meanwhile is copied on the UI thread: the row, the
    // credentials (a second Apply resets them even while this run goes on) and later m_dhcp.
    QString selectedIp;
    QString userName;
    QString password;
    RunOnUiThread([&] {
        m_selectedIp = ListText(m_selectedRow, 1);
        selectedIp = m_selectedIp;
        userName = m_userName;
        password = m_password;
    });

    SelectedDevice device;
    const bool found = m_searcher.deviceCount != 0 && FindSelectedDevice(m_searcher, selectedIp.toStdString(), device);
    if (m_searcher.deviceCount != 0) {
        RunOnUiThread([&] {
            m_selectedMac = QString::fromStdString(device.mac);
            if (found) {
                m_selectedName = QString::fromStdString(device.name);
                m_extraAddress1 = QString::fromStdString(device.extraAddress1);
                m_extraAddress2 = QString::fromStdString(device.extraAddress2);
            }
        });
    }
    if (found) {
        const int webPort = device.webPort;

        std::string newIp;
        std::string newNetmask;
        std::string newGateway;
        ReadAddressFields(newIp, newNetmask, newGateway);

        // Login phase.
        if (SendLoginRequest(selectedIp, QString::fromStdString(device.mac), userName, password) == -1) {
            m_running.store(0, std::memory_order_release);
            m_applyResult.store(ResultCheckFailed, std::memory_order_release);
        }
        if (m_applyResult.load() != ResultCheckFailed) {
            m_applyResult.store(ResultLoginSent, std::memory_order_release);
        }

        bool loginAccepted = false;
        for (int pass = 0; pass < kLoginPasses; ++pass) {
            if (m_running.load(std::memory_order_acquire) == 0 || loginAccepted) {
                break;
            }
            std::this_thread::sleep_for(kPollPause);
            const int state = m_configClient.State();
            if (state == Waiting) {
                m_applyResult.store(ResultNone, std::memory_order_release);
            } else if (state == Ready && m_configClient.loginAccepted.load(std::memory_order_acquire) == 1) {
                m_applyResult.store(ResultNone, std::memory_order_release);
                loginAccepted = true;
            } else {
                m_applyResult.store(ResultLoginAgain, std::memory_order_release);
                m_running.store(0, std::memory_order_release);
            }
        }

        // Set-network phase. The DHCP choice is read now, as the original read it here.
        int dhcp = 1;
        if (m_running.load(std::memory_order_acquire) != 0 && RunOnUiThread([&] { dhcp = m_dhcp; })) {
            SendNetworkSettings(device, dhcp, newIp, newNetmask, newGateway, webPort);
            for (int pass = 0; pass < kSettingsPasses; ++pass) {
                std::this_thread::sleep_for(kPollPause);
                if (m_applyResult.load() == ResultSettingsDone && pass >= kSettingsDonePass) {
                    m_running.store(0, std::memory_order_release);
                }
                if (m_running.load(std::memory_order_acquire) == 0) {
                    break;
                }
                switch (ClientOutcome()) {
                    case 0:
                        m_applyResult.store(ResultNone, std::memory_order_release);
                        break;
                    case 1:
                        m_applyResult.store(ResultSettingsDone, std::memory_order_release);
                        break;
                    case -1:
                        m_applyResult.store(ResultTimedOut, std::memory_order_release);
                        m_running.store(0, std::memory_order_release);
                        break;
                    default:
                        m_applyResult.store(ResultSettingsFailed, std::memory_order_release);
                        m_running.store(0, std::memory_order_release);
                        break;
                }
            }
        }
    }

    // Ending, in the original's order: the handle is given up and m_running cleared before the
    // result is handed over.
    m_applyThread.Release();
    m_running.store(0, std::memory_order_release);
    RunOnUiThread([this] {
        m_countdownTimer->stop();
        m_countdownText->clear();
    });
    m_uiCalls.Post(WM_APPLY_DONE);
}

void CVexorDlg::ReadAddressFields(std::string& newIp, std::string& newNetmask, std::string& newGateway) {
    quint32 ip = 0;
    quint32 netmask = 0;
    quint32 gateway = 0;
    RunOnUiThread([&] {
        ip = m_ipAddress->GetAddress();
        netmask = m_netmask->GetAddress();
        gateway = m_gateway->GetAddress();
    });
    newIp = FormatPacked(ip);
    newNetmask = FormatPacked(netmask);
    newGateway = FormatPacked(gateway);
}

}  // namespace vexor
