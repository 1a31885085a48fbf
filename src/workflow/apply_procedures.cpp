/*
 * Turns the texts of a device record and of the input fields into the two requests a change needs,
 * a login and then the new settings. Both senders look up the protocol version and clock delta by
 * MAC, parse the texts into bytes, open the client on the device's interface and only then hand
 * over the request. Their 1 means no more than that it was handed over; how it ended is read from
 * the client's state, which ClientOutcome reduces to a number.
 */
#include "workflow/apply_procedures.h"

#include "discovery/accessors.h"
#include "platform/wire_text.h"
#include "workflow/text_ops.h"

#include <cstdlib>

namespace vexor {

// Leaves `device` untouched when no record matches, so the caller has to look at the result before
// using it.
bool FindSelectedDevice(const DeviceSearcher& searcher, const std::string& ipText, SelectedDevice& device) {
    for (int i = 0; i < searcher.deviceCount; ++i) {
        if (GetIpText(i, searcher) != ipText) continue;
        device.ip = ipText;
        device.mac = GetMacText(i, searcher);
        device.name = GetDeviceName(i, searcher);
        device.extraAddress1 = GetExtraAddress1Text(i, searcher);
        device.extraAddress2 = GetExtraAddress2Text(i, searcher);
        // atoi yields 0 for a text that does not start with a number.
        device.webPort = std::atoi(GetWebPortText(i, searcher).c_str());
        return true;
    }
    return false;
}

// Converts to the client's charset first, since CheckCredentials judges the bytes that would be
// sent rather than the typed text; a text that cannot be converted ends the check as
// NotConvertible.
RequestError CheckLoginInput(const DeviceSearcher& searcher, const ConfigClient& client, const std::string& macText,
                             const std::string& userName, const std::string& password) {
    const auto& charset = client.options().charset;
    const auto userWire = ToWireText(userName, charset);
    const auto passwordWire = ToWireText(password, charset);
    if (!userWire || !passwordWire) return RequestError::NotConvertible;
    return CheckCredentials(*userWire, *passwordWire, searcher.GetProtocolVersionByMac(macText));
}

namespace {

// The client's fresh endpoint goes on the local address of the search endpoint that
// heard the device, so the request leaves through the device's own link.
bool OpenOnDeviceInterface(const DeviceSearcher& searcher, ConfigClient& client, const std::string& ipText) {
    if (searcher.deviceCount == 0) return false;
    const int k = searcher.FindInterfaceByIp(ipText);
    // The index is used on `endpoints` next, so a negative one or one past the end stops here and
    // the client is not opened.
    if (k < 0 || k >= static_cast<int>(searcher.endpoints.size())) return false;
    return client.Open(searcher.endpoints[static_cast<std::size_t>(k)]->localAddress());
}

}  // namespace

int SendLoginRequest(const DeviceSearcher& searcher, ConfigClient& client, const std::string& ipText,
                     const std::string& macText, const std::string& userName, const std::string& password) {
    const int protocolVersion = searcher.GetProtocolVersionByMac(macText);
    const std::int32_t clockDelta = searcher.GetClockDeltaByMac(macText);
    // Only the credential refusals below store their reason in lastError; here -1 is all the
    // caller gets.
    if (IsEmptyText(ipText) || IsEmptyText(macText)) return -1;

    // Credentials the request cannot carry are refused here, before a request could go
    // out with anything else in their place.
    const auto& charset = client.options().charset;
    const auto userWire = ToWireText(userName, charset);
    const auto passwordWire = ToWireText(password, charset);
    if (!userWire || !passwordWire) {
        client.lastError = RequestError::NotConvertible;
        return -1;
    }
    if (auto error = CheckCredentials(*userWire, *passwordWire, protocolVersion); error != RequestError::None) {
        client.lastError = error;
        return -1;
    }

    Ipv4Bytes ip{};
    MacBytes mac{};
    ParseDottedQuad(ipText, ip.data());
    ParseMacText(macText, mac.data());
    if (!OpenOnDeviceInterface(searcher, client, ipText)) return -1;
    client.RequestLogin(*passwordWire, ip, mac, *userWire, protocolVersion, clockDelta);
    return 1;
}

int SendNetworkSettings(const DeviceSearcher& searcher, ConfigClient& client, const SelectedDevice& device, int dhcp,
                        const std::string& newIp, const std::string& newNetmask, const std::string& newGateway,
                        int webPort) {
    const int protocolVersion = searcher.GetProtocolVersionByMac(device.mac);
    const std::int32_t clockDelta = searcher.GetClockDeltaByMac(device.mac);
    const auto nameWire = ToWireText(device.name, client.options().charset);
    if (IsEmptyText(device.ip) || IsEmptyText(device.mac)) return -1;

    Ipv4Bytes ip{}, newIpBytes{}, netmask{}, gateway{}, extra1{}, extra2{};
    MacBytes mac{};
    ParseDottedQuad(device.ip, ip.data());
    ParseMacText(device.mac, mac.data());
    ParseDottedQuad(newIp, newIpBytes.data());
    ParseDottedQuad(newNetmask, netmask.data());
    ParseDottedQuad(newGateway, gateway.data());
    ParseDottedQuad(device.extraAddress1, extra1.data());
    ParseDottedQuad(device.extraAddress2, extra2.data());
    if (!OpenOnDeviceInterface(searcher, client, device.ip)) return -1;
    // The name and the extra addresses come from `device`, while address, netmask, gateway, port
    // and DHCP are the caller's new values. Any nonzero dhcp is sent as 1. webPort has to lie in 0
    // to 65535 already, as the cast keeps only the low 16 bits.
    client.RequestSetNetwork(newIpBytes, netmask, ip, mac, nameWire.value_or(std::string()),
                             static_cast<std::uint16_t>(webPort), static_cast<std::uint8_t>(dhcp ? 1 : 0), gateway,
                             extra1, extra2, protocolVersion, clockDelta);
    return 1;
}

int ClientOutcome(int clientState) {
    switch (clientState) {
        case Waiting:
            return 0;
        case Ready:
            return 1;
        case TimedOut:
            return -1;
        // A state not named above, including one added later, lands here and counts as a failure.
        default:
            return -2;
    }
}

}  // namespace vexor
