#pragma once

#include "config/config_client.h"
#include "discovery/device_searcher.h"

#include <string>

namespace vexor {

// The identity of the device being changed, taken from its record before the login.
struct SelectedDevice {
    std::string ip;
    std::string mac;
    std::string name;
    std::string extraAddress1;
    std::string extraAddress2;
    int webPort = 0;
};

// The first record, unique or not, whose IP text equals `ipText`. False when none.
bool FindSelectedDevice(const DeviceSearcher& searcher, const std::string& ipText, SelectedDevice& device);

// Why credentials or a name cannot be sent to the device with this IP text, checked
// before anything goes out; RequestError::None when they can.
RequestError CheckLoginInput(const DeviceSearcher& searcher, const ConfigClient& client, const std::string& macText,
                             const std::string& userName, const std::string& password);

// Open the client on the interface through which the device answered and hand it the
// login request. 1 when handed over, -1 when it could not be prepared.
int SendLoginRequest(const DeviceSearcher& searcher, ConfigClient& client, const std::string& ipText,
                     const std::string& macText, const std::string& userName, const std::string& password);

// The same for the new settings; the credentials are those of the last login.
int SendNetworkSettings(const DeviceSearcher& searcher, ConfigClient& client, const SelectedDevice& device, int dhcp,
                        const std::string& newIp, const std::string& newNetmask, const std::string& newGateway,
                        int webPort);

// The client's state as the apply worker judges it: 0 waiting, 1 answered,
// -1 timed out, -2 failed or closed.
int ClientOutcome(int clientState);

}  // namespace vexor
