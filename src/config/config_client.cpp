#include "config/config_client.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace vexor {

namespace {

constexpr std::uint16_t kOpcodeAnswerA4 = 0x00A4;
constexpr std::uint16_t kOpcodeAnswerA6 = 0x00A6;
constexpr std::uint16_t kOpcodeAnswerA7 = 0x00A7;
constexpr std::uint16_t kOpcodeAnswerAA = 0x00AA;
constexpr std::uint16_t kOpcodeAnswerC0 = 0x00C0;
constexpr std::size_t kStatusOffset = 16;
constexpr std::string_view kRefusalMark = "yesno";

// The request lives in a local buffer; a version-1 one holds the password in base64.
struct WipedBuffer {
    std::vector<std::uint8_t> bytes;
    ~WipedBuffer() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

}  // namespace

AnswerDecision ClassifyAnswer(const std::uint8_t* bytes, std::size_t count) {
    const bool refusalMark = bytes != nullptr && count >= kRefusalMark.size() &&
                             std::memcmp(bytes, kRefusalMark.data(), kRefusalMark.size()) == 0;
    // Too short to carry an opcode and a status: only the refusal mark means anything.
    if (bytes == nullptr || count < kStatusOffset + 2) return {refusalMark ? -1 : 0, -1};

    const std::uint16_t opcode = GetLe16(bytes + 4);
    const bool success = GetLe16(bytes + kStatusOffset) == 0;
    switch (opcode) {
        case kOpcodeLogin:
            return {success ? 1 : -1, success ? 1 : 0};
        case kOpcodeSetNetwork:
        case kOpcodeAnswerA4:
        case kOpcodeAnswerA6:
        case kOpcodeAnswerA7:
        case kOpcodeAnswerAA:
        case kOpcodeAnswerC0:
            return {success ? 1 : -1, -1};
        // A discovery reply that happens to arrive is no answer; a failed one is a refusal.
        case kOpcodeDiscovery:
            return {success ? 0 : -1, -1};
        default:
            return {refusalMark ? -1 : 0, -1};
    }
}

ConfigClient::ConfigClient(ClientOptions options) : options_(std::move(options)) {}

ConfigClient::~ConfigClient() {
    // The timer first: its callback must not find a half-destroyed client. Closing the
    // endpoint then waits for a running answer handler.
    answerTimer.Cancel();
    if (endpoint) {
        endpoint->Close();
        endpoint.reset();
    }
    state.store(Closed, std::memory_order_release);
    ForgetCredentials();
}

void ConfigClient::ForgetCredentials() {
    credentials.Wipe();
}

void ConfigClient::SetState(int value) {
    std::lock_guard lock(settleLock_);
    state.store(value, std::memory_order_release);
}

bool ConfigClient::Open(const std::string& localAddress) {
    SetState(Closed);
    if (endpoint) {
        // Not under settleLock_: closing waits for the handler, which takes it.
        endpoint->Close();
        endpoint.reset();
    }
    EndpointOptions endpointOptions;
    endpointOptions.destinationPort = options_.port;
    auto fresh = std::make_unique<UdpEndpoint>(0, &ConfigClient::OnAnswerDatagram, this, endpointOptions);
    if (!fresh->Open(localAddress)) return false;
    endpoint = std::move(fresh);
    SetState(Ready);
    return true;
}

bool ConfigClient::SendRequest(const std::uint8_t* bytes, std::size_t count, Ipv4 destination) {
    if (State() == Closed || !endpoint) {
        lastError = RequestError::ClientClosed;
        return false;
    }
    // The previous wait's timer must not end this wait. Cancel returns only once that
    // callback cannot run any more, and settleLock_ is not held here, so a callback
    // that is running right now can finish.
    answerTimer.Cancel();
    const auto earlierDeadline = waitDeadline_;
    int previous = Closed;
    {
        std::lock_guard lock(settleLock_);
        previous = state.load(std::memory_order_relaxed);
        state.store(Waiting, std::memory_order_release);
    }
    // The wait is set up before the datagram leaves: on a fast link the answer can
    // arrive before SendTo has returned.
    const auto timeout = std::chrono::milliseconds(answerTimeoutMs);
    waitDeadline_ = std::chrono::steady_clock::now() + timeout;
    answerTimer.Start(timeout, [this] { OnAnswerTimeout(); });
    const bool sent = endpoint->SendTo(destination, bytes, count);
    ++sequence;  // every attempt on an open client uses up a number
    if (!sent) {
        answerTimer.Cancel();
        if (previous == Waiting) {
            // The earlier request is still out and its answer may have come meanwhile;
            // if not, its wait goes on until its own deadline.
            waitDeadline_ = earlierDeadline;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earlierDeadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() > 0) {
                answerTimer.Start(left, [this] { OnAnswerTimeout(); });
            } else {
                OnAnswerTimeout();
            }
        } else {
            // No wait was running, so whatever arrived in between answered nothing.
            SetState(previous);
        }
        lastError = RequestError::SendFailed;
        return false;
    }
    lastError = RequestError::None;
    return true;
}

bool ConfigClient::RequestLogin(std::string_view passwordWire, const Ipv4Bytes& deviceIp, const MacBytes& mac,
                                std::string_view userWire, int protocolVersion, std::int32_t clockDelta) {
    if (State() == Closed) {
        lastError = RequestError::ClientClosed;
        return false;
    }
    // The set-network request that follows sends these again, whatever became of this one.
    ForgetCredentials();
    credentials = WireCredentials(userWire, passwordWire);

    const std::uint32_t timeStamp = UsesClearLayout(protocolVersion) ? 0 : RequestTime(options_.clock(), clockDelta);
    WipedBuffer request;
    lastError = BuildLoginRequest(request.bytes, static_cast<std::uint16_t>(sequence), passwordWire, deviceIp, mac,
                                  userWire, protocolVersion, timeStamp);
    // A text that does not fit stops the request before any send is attempted, so the
    // sequence counter keeps its number for the next request.
    if (lastError != RequestError::None) return false;
    return SendRequest(request.bytes.data(), request.bytes.size(), requestDestination.value_or(options_.target));
}

bool ConfigClient::RequestSetNetwork(const NetworkSettings& settings, int protocolVersion, std::int32_t clockDelta) {
    if (State() == Closed) {
        lastError = RequestError::ClientClosed;
        return false;
    }
    const std::uint32_t timeStamp = UsesClearLayout(protocolVersion) ? 0 : RequestTime(options_.clock(), clockDelta);
    WipedBuffer request;
    lastError = BuildSetNetworkRequest(request.bytes, static_cast<std::uint16_t>(sequence), settings,
                                       credentials.User(), credentials.Password(), protocolVersion, timeStamp);
    // As for the login: nothing attempted, so the counter stays.
    if (lastError != RequestError::None) return false;
    return SendRequest(request.bytes.data(), request.bytes.size(), requestDestination.value_or(options_.target));
}

int ConfigClient::MatchAnswerLocked(const std::uint8_t* bytes, std::size_t count) {
    const AnswerDecision decision = ClassifyAnswer(bytes, count);
    // The flag before the state: the worker reads the state and then the flag.
    if (decision.loginAccepted >= 0) loginAccepted.store(decision.loginAccepted, std::memory_order_release);
    if (decision.result > 0) state.store(Ready, std::memory_order_release);
    return decision.result;
}

int ConfigClient::MatchAnswer(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(settleLock_);
    return MatchAnswerLocked(bytes, count);
}

void ConfigClient::HandleAnswer(const std::uint8_t* bytes, std::size_t count) {
    // The timer is left alone here: cancelling it would wait for a callback that waits
    // for this lock, and a callback that fires later finds the wait over. The next
    // SendRequest disposes of it.
    std::lock_guard lock(settleLock_);
    if (state.load(std::memory_order_relaxed) != Waiting) return;
    if (MatchAnswerLocked(bytes, count) < 0) state.store(Failed, std::memory_order_release);
}

void ConfigClient::OnAnswerTimeout() {
    std::lock_guard lock(settleLock_);
    if (state.load(std::memory_order_relaxed) == Waiting) state.store(TimedOut, std::memory_order_release);
}

void ConfigClient::OnAnswerDatagram(UdpEndpoint&, void* client, const SocketAddress&, const std::uint8_t* bytes,
                                    std::size_t count) {
    static_cast<ConfigClient*>(client)->HandleAnswer(bytes, count);
}

}  // namespace vexor
