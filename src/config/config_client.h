#pragma once

#include "config/http_get.h"
#include "config/requests.h"
#include "config/wire_credentials.h"
#include "discovery/packet.h"
#include "discovery/udp_endpoint.h"
#include "platform/clock.h"
#include "platform/ipv4.h"
#include "platform/one_shot_timer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vexor {

enum ClientState : int { Closed = 0, Waiting = 1, Ready = 2, TimedOut = 3, Failed = 4 };

struct ClientOptions {
    std::uint16_t port = kProtocolPort;
    // Requests go to the limited broadcast address through the device's interface, so
    // that a device whose address lies in a foreign subnet of that link is reached too;
    // the device picks out its requests by hardware address.
    Ipv4 target = Ipv4::FromHost(0xFFFFFFFFu);
    std::string charset = "UTF-8";
    Clock clock = SystemClock;
};

// What an incoming datagram means to a waiting request: +1 accepted, -1 refused, 0
// not an answer; loginAccepted is the new value of that flag, or -1 to leave it.
struct AnswerDecision {
    int result = 0;
    int loginAccepted = -1;
};

// Reads only the opcode (bytes 4..5) and status (bytes 16..17), never past `count`.
AnswerDecision ClassifyAnswer(const std::uint8_t* bytes, std::size_t count);

// Carries out one request and answer exchange with one device at a time. The worker
// thread opens it and sends; the endpoint's receive thread and the answer timer's
// thread end the wait; the worker polls State() and then loginAccepted.
class ConfigClient {
public:
    explicit ConfigClient(ClientOptions options = {});
    ~ConfigClient();
    ConfigClient(const ConfigClient&) = delete;
    ConfigClient& operator=(const ConfigClient&) = delete;

    // Replaces the endpoint by a fresh one on `localAddress`: Ready when it opened,
    // Closed otherwise. Leaves the credentials, the counter and the flag alone.
    bool Open(const std::string& localAddress);

    // Sends one datagram and starts the wait for its answer. A request that was not
    // sent leaves the state as it was.
    bool SendRequest(const std::uint8_t* bytes, std::size_t count, Ipv4 destination);

    // Both send to `requestDestination`, or to options().target while that is unset. On false,
    // lastError says why.
    bool RequestLogin(std::string_view passwordWire, const Ipv4Bytes& deviceIp, const MacBytes& mac,
                      std::string_view userWire, int protocolVersion, std::int32_t clockDelta);
    // The settings as one value, usually ReportedSettings of the device with the changed fields
    // set; the credentials are those of the last login.
    bool RequestSetNetwork(const NetworkSettings& settings, int protocolVersion, std::int32_t clockDelta);

    // Classifies the datagram and applies an acceptance (loginAccepted, then Ready) and
    // a login refusal's loginAccepted; it does not look at whether a wait is running.
    int MatchAnswer(const std::uint8_t* bytes, std::size_t count);
    // What the receive thread does with every datagram: only a running wait is ended.
    void HandleAnswer(const std::uint8_t* bytes, std::size_t count);
    void OnAnswerTimeout();

    // Wipes the credentials kept from the last login.
    void ForgetCredentials();

    int State() const { return state.load(std::memory_order_acquire); }
    const ClientOptions& options() const { return options_; }

    std::atomic<int> state{Closed};
    int answerTimeoutMs = 3000;
    std::atomic<int> loginAccepted{0};
    // Stored by the last login request, as it sent them, for the set-network request.
    WireCredentials credentials;
    // A recorder of the interface's own subnet is addressed directly, so that its
    // credentials are not broadcast; unset: the options' target.
    std::optional<Ipv4> requestDestination;
    OneShotTimer answerTimer;
    HttpGet httpGet;
    std::uint32_t sequence = 0;
    std::unique_ptr<UdpEndpoint> endpoint;
    RequestError lastError = RequestError::None;

private:
    static void OnAnswerDatagram(UdpEndpoint& endpoint, void* client, const SocketAddress& sender,
                                 const std::uint8_t* bytes, std::size_t count);
    int MatchAnswerLocked(const std::uint8_t* bytes, std::size_t count);
    void SetState(int value);

    ClientOptions options_;
    std::chrono::steady_clock::time_point waitDeadline_{};  // of the running wait; worker thread only
    // Decides which of answer and time-out ends a wait. Never held while waiting for the
    // timer or the receive thread, since both take it.
    std::mutex settleLock_;
};

}  // namespace vexor
