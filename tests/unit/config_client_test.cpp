/*
 * Checks the configuration client's request and answer cycle: what goes on the wire, and how a
 * wait for an answer ends. A recording endpoint on loopback takes the client's requests, while the
 * answers are made up by the tests and either sent to the client's own port or handed straight to
 * its handler. A request that goes out moves the client to Waiting and arms a timer; then the
 * first deciding answer or the time-out settles the state, and whatever comes after must change
 * nothing. Two race tests repeat that last rule with competing threads. The tests named
 * ConfigClientAnswers check how single datagrams are classified, apart from any wait.
 */
#include "config/config_client.h"

#include "config/crypto.h"
#include "config/requests.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;

const MacBytes kMac{0x02, 0x4E, 0x7A, 0xAB, 0xCD, 0xEF};
const Ipv4Bytes kDeviceIp{192, 168, 0, 10};
const Ipv4 kLoopbackIp = Ipv4::FromBytes({127, 0, 0, 1});
// The clock stands still so that expected requests can be built to the byte: with an offset of -5
// the time is 1000000000 - 5 = 999999995, the number passed to the builders below.
constexpr std::uint64_t kNow = 1000000000;

// Where the client's requests land: a loopback endpoint that records them.
class Sink {
public:
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    Sink() { EXPECT_TRUE(endpoint_.Open("127.0.0.1")); }
    std::uint16_t Port() const { return endpoint_.LocalPort(); }

    // The index-th datagram received, waiting at most `limit` for it.
    std::optional<Bytes> Get(std::size_t index, std::chrono::milliseconds limit = 2000ms) {
        std::unique_lock lock(lock_);
        // The predicate also holds for datagrams that came before the call, so none is missed. The
        // index counts from zero: Get(1) returns once two datagrams are there, and an empty result
        // means the limit passed first.
        if (!arrived_.wait_for(lock, limit, [&] { return datagrams_.size() > index; })) return std::nullopt;
        return datagrams_[index];
    }

private:
    // A plain function pointer carries no object, so the sink passes itself as the user pointer.
    // The lock is the one Get waits on, which keeps the vector from growing while Get copies out
    // of it.
    static void Handler(UdpEndpoint&, void* user, const SocketAddress&, const std::uint8_t* bytes, std::size_t count) {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard guard(self->lock_);
        self->datagrams_.emplace_back(bytes, bytes + count);
        self->arrived_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Bytes> datagrams_;
    UdpEndpoint endpoint_{0, &Sink::Handler, this};  // last: stops before the rest goes
};

ClientOptions LoopbackOptions(std::uint16_t port) {
    ClientOptions options;
    options.port = port;
    options.target = kLoopbackIp;
    options.clock = [] { return kNow; };
    return options;
}

// A datagram too short for a field simply lacks it.
Bytes Answer(std::uint16_t opcode, std::uint16_t status, std::size_t size = 22) {
    // The buffer is at least 22 bytes while the fields are written, so the writes at offsets 4 and
    // 16 fit however small the wanted size is. The final resize then cuts it: size 17 keeps just
    // the first of the two status bytes.
    Bytes bytes(std::max<std::size_t>(size, 22), 0);
    bytes[0] = 0xFD;
    bytes[1] = 0xFD;
    PutLe16(bytes.data() + 4, opcode);
    PutLe16(bytes.data() + 16, status);
    bytes.resize(size);
    return bytes;
}

// The size must be at least 5, since the mark is copied without a check. Bytes after the mark stay
// zero.
Bytes Refusal(std::size_t size = 5) {
    Bytes bytes(size, 0);
    const std::string mark = "yesno";
    std::copy(mark.begin(), mark.end(), bytes.begin());
    return bytes;
}

// Plays the device's side of the answer only: sends given datagrams to the client.
void SendToClient(const ConfigClient& client, const Bytes& bytes) {
    // A fresh socket has a port of its own, so the answer does not come from the port the request
    // was sent to, and the client still has to accept it.
    UdpSocket socket;
    // A failed ASSERT leaves this helper but not the calling test, which goes on and then sees the
    // missing answer as a wrong state.
    ASSERT_TRUE(socket.Open("127.0.0.1"));
    ASSERT_TRUE(socket.SendTo({127, 0, 0, 1}, client.endpoint->LocalPort(), bytes.data(), bytes.size()));
}

// Polls until the wait is over and returns the state, which is still Waiting if the limit ran out.
// The default of 2000 ms is below the client's 3000 ms time-out, so a lost answer shows up as
// Waiting and not as TimedOut.
int WaitWhileWaiting(const ConfigClient& client, std::chrono::milliseconds limit = 2000ms) {
    const auto end = SteadyClock::now() + limit;
    while (client.State() == Waiting && SteadyClock::now() < end) std::this_thread::sleep_for(2ms);
    return client.State();
}

// The sequence number is the little-endian 16-bit field at offset 2.
std::uint16_t SequenceOf(const Bytes& request) {
    return GetLe16(request.data() + 2);
}

bool LoginV1(ConfigClient& client) {
    return client.RequestLogin("pw", kDeviceIp, kMac, "admin", 1, 0);
}

// Passes no credentials: the client adds the ones it holds, so a login or a direct assignment has
// to come first where they matter. The values are repeated in the byte comparison test, and the
// two places must be changed together.
bool SetNetwork(ConfigClient& client, int version, std::string_view name = "Recorder") {
    NetworkSettings settings;
    settings.newIp = {10, 0, 0, 20};
    settings.newNetmask = {255, 255, 0, 0};
    settings.deviceIp = kDeviceIp;
    settings.mac = kMac;
    settings.nameWire = std::string(name);
    settings.webPort = 8080;
    settings.dhcp = 1;
    settings.gateway = {10, 0, 0, 1};
    settings.extraAddress1 = {1, 2, 3, 4};
    settings.extraAddress2 = {5, 6, 7, 8};
    return client.RequestSetNetwork(settings, version, -5);
}

// A refused call must leave no trace. The counter is still 0 after the refusals, and so the first
// request after a successful Open carries the number 0.
TEST(ConfigClient, ClosedClientRefusesWithoutSendingStoringOrCounting) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    EXPECT_EQ(client.State(), Closed);
    EXPECT_FALSE(LoginV1(client));
    EXPECT_EQ(client.lastError, RequestError::ClientClosed);
    EXPECT_TRUE(client.credentials.User().empty());
    EXPECT_TRUE(client.credentials.Password().empty());
    EXPECT_FALSE(SetNetwork(client, 3));
    const Bytes bytes = Answer(kOpcodeLogin, 0);
    EXPECT_FALSE(client.SendRequest(bytes.data(), bytes.size(), kLoopbackIp));
    EXPECT_EQ(client.sequence, 0u);

    // A failed Open leaves the client closed, and requests are refused as before.
    EXPECT_FALSE(client.Open("not an address"));
    EXPECT_EQ(client.State(), Closed);
    EXPECT_FALSE(LoginV1(client));
    EXPECT_EQ(client.sequence, 0u);

    ASSERT_TRUE(client.Open("127.0.0.1"));
    EXPECT_EQ(client.State(), Ready);
    ASSERT_TRUE(LoginV1(client));
    const auto first = sink.Get(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(SequenceOf(*first), 0);
}

// The counter belongs to the client and not to one opening: the login takes 0, and the two
// set-network requests after the second Open take 1 and 2.
TEST(ConfigClient, SendsTheBuiltBytesWithOneCounterAcrossOpens) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));
    ASSERT_TRUE(client.RequestLogin("pw", kDeviceIp, kMac, "admin", 3, -5));
    EXPECT_EQ(client.State(), Waiting);
    EXPECT_EQ(client.credentials.User(), "admin");
    EXPECT_EQ(client.credentials.Password(), "pw");

    // Every step of a settings change opens the client anew.
    ASSERT_TRUE(client.Open("127.0.0.1"));
    ASSERT_TRUE(SetNetwork(client, 3));
    ASSERT_TRUE(SetNetwork(client, 1));

    NetworkSettings s;
    s.newIp = {10, 0, 0, 20};
    s.newNetmask = {255, 255, 0, 0};
    s.deviceIp = kDeviceIp;
    s.mac = kMac;
    s.nameWire = "Recorder";
    s.webPort = 8080;
    s.dhcp = 1;
    s.gateway = {10, 0, 0, 1};
    s.extraAddress1 = {1, 2, 3, 4};
    s.extraAddress2 = {5, 6, 7, 8};
    Bytes login;
    Bytes setNetworkV3;
    Bytes setNetworkV1;
    // The expected bytes come from the builders, called with the number, credentials and time the
    // client should have used. The credentials given at login must therefore have survived the
    // second Open.
    ASSERT_EQ(BuildLoginRequest(login, 0, "pw", kDeviceIp, kMac, "admin", 3, 999999995), RequestError::None);
    ASSERT_EQ(BuildSetNetworkRequest(setNetworkV3, 1, s, "admin", "pw", 3, 999999995), RequestError::None);
    // The version 1 request is expected with time 0 although SetNetwork passes the offset -5, so
    // the offset has no effect there.
    ASSERT_EQ(BuildSetNetworkRequest(setNetworkV1, 2, s, "admin", "pw", 1, 0), RequestError::None);
    EXPECT_EQ(sink.Get(0), login);
    EXPECT_EQ(sink.Get(1), setNetworkV3);
    EXPECT_EQ(sink.Get(2), setNetworkV1);

    // The field carries the counter's low 16 bits.
    client.sequence = 0xFFFF;
    ASSERT_TRUE(LoginV1(client));
    ASSERT_TRUE(LoginV1(client));
    // Three datagrams came before, so these two have the indexes 3 and 4. The counter goes from
    // 0xFFFF to 0x10000, whose low 16 bits are 0.
    const auto last = sink.Get(3);
    const auto wrapped = sink.Get(4);
    ASSERT_TRUE(last && wrapped);
    EXPECT_EQ(SequenceOf(*last), 0xFFFF);
    EXPECT_EQ(SequenceOf(*wrapped), 0);
}

// A number is used up once a send is tried, whether or not it succeeds. State and timer, however,
// change only with a datagram that went out.
TEST(ConfigClient, FailedSendLeavesTheStateAndStillUsesUpANumber) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));
    client.endpoint->Close();  // its socket is gone: the client is open, the send fails
    EXPECT_FALSE(LoginV1(client));
    EXPECT_EQ(client.lastError, RequestError::SendFailed);
    EXPECT_EQ(client.State(), Ready);
    EXPECT_FALSE(client.answerTimer.IsArmed());
    EXPECT_EQ(client.sequence, 1u);
    // Stored all the same, for the set-network request.
    EXPECT_EQ(client.credentials.User(), "admin");
    EXPECT_EQ(client.credentials.Password(), "pw");

    // From TimedOut: a datagram too large for the endpoint does not go out.
    const Bytes request = Answer(kOpcodeLogin, 0x7777);
    // One byte over the endpoint's capacity makes the send fail while the socket itself stays
    // usable, so the later sends in this test can succeed.
    const Bytes oversized(kDatagramCapacity + 1, 0);
    ASSERT_TRUE(client.Open("127.0.0.1"));
    ASSERT_TRUE(client.SendRequest(request.data(), request.size(), kLoopbackIp));
    // Calling the time-out directly reaches TimedOut without the real three seconds.
    client.OnAnswerTimeout();
    ASSERT_EQ(client.State(), TimedOut);
    EXPECT_FALSE(client.SendRequest(oversized.data(), oversized.size(), kLoopbackIp));
    EXPECT_EQ(client.State(), TimedOut);
    EXPECT_FALSE(client.answerTimer.IsArmed());

    // From Waiting: the earlier request's wait goes on with its own timer.
    ASSERT_TRUE(client.SendRequest(request.data(), request.size(), kLoopbackIp));
    EXPECT_FALSE(client.SendRequest(oversized.data(), oversized.size(), kLoopbackIp));
    EXPECT_EQ(client.State(), Waiting);
    EXPECT_TRUE(client.answerTimer.IsArmed());
    // Five sends were tried: the login on the closed endpoint, two that went out and two oversized
    // ones. The second Open did not reset the count.
    EXPECT_EQ(client.sequence, 5u);
}

// Length checks come before the number is taken. Unlike a failed send, a refused text leaves the
// counter at 0, and the state stays Ready.
TEST(ConfigClient, TooLongTextsAreRefusedBeforeAnythingIsSent) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));

    const std::string longUser(49, 'u');
    EXPECT_FALSE(client.RequestLogin("pw", kDeviceIp, kMac, longUser, 3, 0));
    EXPECT_EQ(client.lastError, RequestError::UserNameTooLong);
    // The password limit depends on the version: 49 characters are already refused in version 1,
    // while the version 3 case uses 51.
    EXPECT_FALSE(client.RequestLogin(std::string(49, 'p'), kDeviceIp, kMac, "admin", 1, 0));
    EXPECT_EQ(client.lastError, RequestError::PasswordTooLong);
    EXPECT_FALSE(client.RequestLogin(std::string(51, 'p'), kDeviceIp, kMac, "admin", 3, 0));
    EXPECT_EQ(client.lastError, RequestError::PasswordTooLong);

    // Set directly, since no login has gone through here. With short credentials the device name
    // is the one text left to refuse: 65 characters fail, and 64 pass further down.
    client.credentials = WireCredentials("admin", "pw");
    EXPECT_FALSE(SetNetwork(client, 1, std::string(65, 'n')));
    EXPECT_EQ(client.lastError, RequestError::DeviceNameTooLong);
    EXPECT_EQ(client.State(), Ready);
    EXPECT_EQ(client.sequence, 0u);

    // Nothing went out: the first datagram the device sees is the first valid request.
    ASSERT_TRUE(SetNetwork(client, 1, std::string(64, 'n')));
    const auto first = sink.Get(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), kSetNetworkRequestSizeV1);
    EXPECT_EQ(SequenceOf(*first), 0);
}

// FromTyped takes UTF-8 and yields nothing if either text has a character outside the charset,
// instead of replacing it. Where it succeeds the length can shrink: the two bytes C3 BC become the
// single byte FC.
TEST(ConfigClient, CredentialsThatTheCharsetCannotCarryAreRefused) {
    EXPECT_FALSE(WireCredentials::FromTyped("\xE6\x97\xA5\xE6\x9C\xAC", "pw", "ISO-8859-1"));  // not in Latin-1
    EXPECT_FALSE(WireCredentials::FromTyped("admin", "\xE6\x97\xA5", "ISO-8859-1"));
    const auto latin = WireCredentials::FromTyped("\xC3\xBC", "p\xC3\xA4", "ISO-8859-1");
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->User(), "\xFC");
    EXPECT_EQ(latin->Password(), "p\xE4");
}

// The credentials travel in the wire text the login was given, byte for byte, to the set-network
// request: no step turns them back into UTF-8 and again into the charset.
TEST(ConfigClient, TheLoginsWireCredentialsGoIntoTheNewSettingsAsTheyAre) {
    Sink sink;
    ClientOptions options = LoopbackOptions(sink.Port());
    options.charset = "ISO-8859-1";
    ConfigClient client(options);
    ASSERT_TRUE(client.Open("127.0.0.1"));
    const auto wire = WireCredentials::FromTyped("\xC3\xBC", "p\xC3\xA4", options.charset);
    ASSERT_TRUE(wire);
    // The password comes before the user name in this call. Both are strings, so swapping them
    // would compile.
    ASSERT_TRUE(client.RequestLogin(wire->Password(), kDeviceIp, kMac, wire->User(), 1, 0));
    EXPECT_EQ(client.credentials.User(), "\xFC");
    EXPECT_EQ(client.credentials.Password(), "p\xE4");
    ASSERT_TRUE(SetNetwork(client, 1));
    const auto request = sink.Get(1);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->size(), kSetNetworkRequestSizeV1);
    // The byte FC encodes to "/A==". Had the name been turned back into UTF-8 on the way, C3 BC
    // would give "w7w=" and the comparison would fail.
    const std::string user = Base64Encode(reinterpret_cast<const std::uint8_t*>("\xFC"), 1);
    const std::string password = Base64Encode(reinterpret_cast<const std::uint8_t*>("p\xE4"), 2);
    EXPECT_EQ(std::string(request->begin() + kBodyOffsetV1 + kUserNameOffset,
                          request->begin() + kBodyOffsetV1 + kUserNameOffset + user.size()),
              user);
    EXPECT_EQ(std::string(request->begin() + kBodyOffsetV1 + kCredentialOffset,
                          request->begin() + kBodyOffsetV1 + kCredentialOffset + password.size()),
              password);
}

// One round: the request to send, the datagrams to answer it with, in order, and the state and
// flag expected once the wait is over.
struct AnswerRow {
    const char* name;
    bool login;
    std::vector<Bytes> answers;
    int state;
    int loginAccepted;  // 2: left as it was
};

TEST(ConfigClient, AnswersOverLoopbackEndTheWaitOnce) {
    // Rows with several answers depend on their order. In the row that waits on, 0xB0 decides
    // nothing and 17 bytes end inside the status, so the refusal that comes third makes it Failed.
    // The last row is the reverse: its first answer decides, and the two refusals after it must be
    // ignored.
    const std::vector<AnswerRow> rows = {
        {"login accepted", true, {Answer(0xA3, 0)}, Ready, 1},
        {"login refused", true, {Answer(0xA3, 1)}, Failed, 0},
        {"set network accepted", false, {Answer(0xA2, 0)}, Ready, 2},
        {"set network refused", false, {Answer(0xA2, 3)}, Failed, 2},
        {"other code accepts either request", false, {Answer(0xA4, 0)}, Ready, 2},
        {"discovery reply is no answer", false, {Answer(0xA1, 0, 334), Answer(0xA2, 0)}, Ready, 2},
        {"failed discovery refuses", false, {Answer(0xA1, 1)}, Failed, 2},
        {"yesno alone refuses", true, {Refusal(5)}, Failed, 2},
        {"unknown code and short datagram wait on",
         true,
         {Answer(0xB0, 0), Answer(0xA3, 1, 17), Refusal(100)},
         Failed,
         2},
        {"first deciding answer wins", true, {Answer(0xA3, 0), Answer(0xA3, 1), Refusal()}, Ready, 1},
    };
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        // One client serves all rows. Opening it again brings it back to Ready, whatever state the
        // row before ended in.
        ASSERT_TRUE(client.Open("127.0.0.1"));
        // 2 is a value the client does not write for an answer, so finding it afterwards proves
        // the flag was left alone.
        client.loginAccepted = 2;
        ASSERT_TRUE(row.login ? LoginV1(client) : SetNetwork(client, 1));
        for (const Bytes& answer : row.answers) SendToClient(client, answer);
        EXPECT_EQ(WaitWhileWaiting(client), row.state);
        // Read as soon as the state has left Waiting, so the client has to store the flag before
        // it publishes the new state.
        EXPECT_EQ(client.loginAccepted.load(), row.loginAccepted);
    }
    // The later answers of the last row were ignored; give them time to arrive.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(client.State(), Ready);
    EXPECT_EQ(client.loginAccepted.load(), 1);
}

// Goes through the four states in which no answer is awaited. HandleAnswer is called directly, so
// there is no delivery time to allow for.
TEST(ConfigClient, DatagramsOutsideAWaitChangeNothing) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    const Bytes request = Answer(kOpcodeLogin, 0x7777);
    // Acceptances and refusals are both needed: a wrongly applied refusal shows in Ready, a
    // wrongly applied acceptance in Failed or TimedOut, and the login answers would also overwrite
    // the 2 in the flag.
    const std::vector<Bytes> answers = {Answer(0xA3, 0), Answer(0xA3, 1), Refusal(), Answer(0xA2, 0)};
    auto feedAll = [&](int expectedState) {
        client.loginAccepted = 2;
        for (const Bytes& answer : answers) client.HandleAnswer(answer.data(), answer.size());
        EXPECT_EQ(client.State(), expectedState);
        EXPECT_EQ(client.loginAccepted.load(), 2);
    };

    feedAll(Closed);
    ASSERT_TRUE(client.Open("127.0.0.1"));
    feedAll(Ready);
    ASSERT_TRUE(client.SendRequest(request.data(), request.size(), kLoopbackIp));
    client.OnAnswerTimeout();
    feedAll(TimedOut);
    // A new request may follow a time-out without another Open, and it starts a fresh wait.
    ASSERT_TRUE(client.SendRequest(request.data(), request.size(), kLoopbackIp));
    const Bytes refusal = Refusal();
    client.HandleAnswer(refusal.data(), refusal.size());
    feedAll(Failed);
    client.OnAnswerTimeout();  // a time-out after the wait ended is just as late
    EXPECT_EQ(client.State(), Failed);
}

TEST(ConfigClient, TimesOutThreeSecondsAfterTheLastRequestAndIgnoresLateAnswers) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));
    // Both times are taken before their sends, so the measured spans cannot come out shorter than
    // the client's own wait.
    const auto first = SteadyClock::now();
    ASSERT_TRUE(LoginV1(client));
    std::this_thread::sleep_for(1500ms);
    const auto second = SteadyClock::now();
    ASSERT_TRUE(LoginV1(client));
    // The limit has to exceed 3000 ms, or the polling would give up before the client does.
    EXPECT_EQ(WaitWhileWaiting(client, 6000ms), TimedOut);
    const auto end = SteadyClock::now();
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // The first request's 3000 ms did not end the wait; the second's did.
    EXPECT_GE(duration_cast<milliseconds>(end - first).count(), 4300);
    // Lower bounds leave room for timer tolerance and the upper one for scheduling. Ideally the
    // end is 1500 + 3000 = 4500 ms after the first request and 3000 ms after the second; had the
    // first timer ended the wait, this span would be about 1500 ms.
    EXPECT_GE(duration_cast<milliseconds>(end - second).count(), 2950);
    EXPECT_LE(duration_cast<milliseconds>(end - second).count(), 3600);

    SendToClient(client, Answer(0xA3, 0));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(client.State(), TimedOut);
    // An accepted late answer would have set this to 1.
    EXPECT_EQ(client.loginAccepted.load(), 0);
}

// The limit of 1000 ms is well below the 3000 ms time-out, so the destructor must stop the armed
// timer rather than wait for it to expire.
TEST(ConfigClient, DestructionDuringAWaitReturnsPromptly) {
    Sink sink;
    const auto start = SteadyClock::now();
    {
        ConfigClient client(LoopbackOptions(sink.Port()));
        ASSERT_TRUE(client.Open("127.0.0.1"));
        ASSERT_TRUE(LoginV1(client));
        ASSERT_TRUE(client.answerTimer.IsArmed());
    }
    EXPECT_LT(SteadyClock::now() - start, 1000ms);
}

// Records every distinct state value it sees while a race runs.
class StateWatcher {
public:
    // The first sample is taken on the new thread, which may start after the race is over. The
    // list then holds just the final state. It is a sampler, so a state that lasts very briefly
    // can be missed.
    explicit StateWatcher(const ConfigClient& client)
        : thread_([this, &client] {
              seen_.push_back(client.State());
              while (!stop_.load(std::memory_order_acquire)) {
                  const int value = client.State();
                  if (value != seen_.back()) seen_.push_back(value);
                  std::this_thread::yield();  // the racing threads need the cores more
              }
              // One more sample after the stop flag was seen, so the last entry is a state read
              // after Stop was called, even if the loop had last looked earlier.
              const int value = client.State();
              if (value != seen_.back()) seen_.push_back(value);
          }) {}
    // Call it once, before the watcher is destroyed: a std::thread that is still joinable ends the
    // program in its destructor, and a second join throws. After the join the list can be read
    // without a lock.
    std::vector<int> Stop() {
        stop_.store(true, std::memory_order_release);
        thread_.join();
        return seen_;
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<int> seen_;
    // Declared last because members are built in this order: the thread uses the flag and the list
    // as soon as it starts.
    std::thread thread_;
};

// An answer with the state and flag that must follow if it beats the time-out. A flag of 2 means
// the answer does not touch it.
struct RaceAnswer {
    Bytes bytes;
    int state;
    int loginAccepted;
};

std::vector<RaceAnswer> RaceAnswers() {
    return {{Answer(0xA3, 0), Ready, 1}, {Answer(0xA3, 9), Failed, 0}, {Refusal(), Failed, 2}};
}

TEST(ConfigClient, AnswerRacingTheTimeOutSettlesExactlyOnce) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));
    const auto answers = RaceAnswers();
    const Bytes request = Answer(kOpcodeLogin, 0x7777);
    int timeOutsWon = 0;
    for (int run = 0; run < 200; ++run) {
        // The answer repeats every 3 runs, the delayed side every 2 and the head start every 7.
        // These have no common factor, so each combination comes up within 42 runs, and 200 runs
        // cover them several times.
        const RaceAnswer& answer = answers[static_cast<std::size_t>(run) % answers.size()];
        client.loginAccepted = 2;
        ASSERT_TRUE(client.SendRequest(request.data(), request.size(), kLoopbackIp));
        // Started after the send, so the watcher cannot record the settled state of the previous
        // run.
        StateWatcher watcher(client);
        // Both threads spin on one start flag; a short head start that changes from
        // run to run moves the two calls across each other.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Between 0 and 300 spins. Run 9, for example, gives 9 % 7 * 50 = 100, and as an odd run
        // it delays the time-out rather than the answer.
        const int headStart = run % 7 * 50;
        // The inner lambda copies the spin count and the call, because the thread outlives this
        // function's parameters. The two flags live in the loop body until both threads are joined
        // and can be captured by reference.
        auto spinThen = [&](int spins, auto call) {
            return std::thread([&ready, &go, spins, call] {
                ready.fetch_add(1);
                while (!go.load()) {
                }
                // Counting on an atomic keeps the otherwise empty delay loop from being optimised
                // away in practice.
                std::atomic<int> delay{0};
                while (delay.fetch_add(1, std::memory_order_relaxed) < spins) {
                }
                call();
            });
        };
        std::thread answerThread = spinThen(run % 2 == 0 ? headStart : 0,
                                            [&] { client.HandleAnswer(answer.bytes.data(), answer.bytes.size()); });
        std::thread timerThread = spinThen(run % 2 == 0 ? 0 : headStart, [&] { client.OnAnswerTimeout(); });
        while (ready.load() < 2) std::this_thread::yield();
        // Released once both threads have reported in, so the time it takes to start a thread does
        // not decide the race.
        go.store(true);
        answerThread.join();
        timerThread.join();
        const int settled = client.State();
        // Late arrivals of the same wait change nothing.
        client.OnAnswerTimeout();
        client.HandleAnswer(answer.bytes.data(), answer.bytes.size());
        const std::vector<int> seen = watcher.Stop();

        ASSERT_EQ(seen.back(), settled) << "run " << run;
        // At most Waiting and the settled state. A third entry would mean the loser had
        // overwritten the winner, such as TimedOut followed by Ready.
        ASSERT_LE(seen.size(), 2u) << "run " << run;
        if (seen.size() == 2) {
            ASSERT_EQ(seen.front(), Waiting);
        }
        // Either side may win, but state and flag must tell the same story: after a time-out the
        // flag is still 2, even though an accepted login was handed in as well.
        if (settled == TimedOut) {
            ++timeOutsWon;
            ASSERT_EQ(client.loginAccepted.load(), 2) << "run " << run;
        } else {
            ASSERT_EQ(settled, answer.state) << "run " << run;
            ASSERT_EQ(client.loginAccepted.load(), answer.loginAccepted) << "run " << run;
        }
    }
    // Recorded and not asserted, since the share of time-outs depends on how the machine schedules
    // the threads.
    RecordProperty("timeOutsWon", timeOutsWon);
}

// The same rule as in the race before, but here the client's own timer callback competes with the
// answer, so arming and cancelling are exercised too.
TEST(ConfigClient, AnswerRacingTheRealTimerSettlesExactlyOnce) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));
    client.answerTimeoutMs = 1;
    const auto answers = RaceAnswers();
    const Bytes request = Answer(kOpcodeLogin, 0x7777);
    int timeOutsWon = 0;
    for (int run = 0; run < 200; ++run) {
        const RaceAnswer& answer = answers[static_cast<std::size_t>(run) % answers.size()];
        client.loginAccepted = 2;
        ASSERT_TRUE(client.SendRequest(request.data(), request.size(), kLoopbackIp));
        StateWatcher watcher(client);
        // Spread the answers around the timer's expiry.
        std::thread answerThread([&, delay = std::chrono::microseconds((run * 37) % 1500)] {
            // The delay runs from 0 to 1499 microseconds around the 1 ms time-out: run 10 waits
            // 370, and run 41 wraps to 1517 - 1500 = 17.
            std::this_thread::sleep_for(delay);
            client.HandleAnswer(answer.bytes.data(), answer.bytes.size());
        });
        answerThread.join();
        // Joining the answer thread is enough for the wait to be over: if the timer has not ended
        // it by then, HandleAnswer has.
        const int settled = client.State();
        ASSERT_NE(settled, Waiting);
        client.answerTimer.Cancel();  // returns once the callback cannot run any more
        const std::vector<int> seen = watcher.Stop();
        // Read again after the cancel, because a timer callback could still have run since the
        // first reading and must not have changed the result. With the callback finished, it
        // cannot reach into the next run's wait either.
        ASSERT_EQ(client.State(), settled) << "run " << run;
        ASSERT_EQ(seen.back(), settled) << "run " << run;
        ASSERT_LE(seen.size(), 2u) << "run " << run;
        if (settled == TimedOut) {
            ++timeOutsWon;
            ASSERT_EQ(client.loginAccepted.load(), 2) << "run " << run;
        } else {
            ASSERT_EQ(settled, answer.state) << "run " << run;
            ASSERT_EQ(client.loginAccepted.load(), answer.loginAccepted) << "run " << run;
        }
    }
    RecordProperty("timeOutsWon", timeOutsWon);
}

// The answer table, without a client.
TEST(ConfigClientAnswers, OpcodeAndStatusTable) {
    // Success is status 0 and failure any other value. Results are 1 for accepted, -1 for refused
    // and 0 for undecided; in the login columns -1 means the answer says nothing about the login.
    struct Row {
        std::uint16_t opcode;
        int onSuccess;
        int onFailure;
        int loginOnSuccess;
        int loginOnFailure;
    };
    // 0x00A1 decides on failure but not on success. 0x01A3 and 0xA300 contain the login code's
    // byte and still decide nothing, which shows that both opcode bytes count, in little-endian
    // order.
    const Row rows[] = {
        {0x00A1, 0, -1, -1, -1}, {0x00A2, 1, -1, -1, -1}, {0x00A3, 1, -1, 1, 0},   {0x00A4, 1, -1, -1, -1},
        {0x00A6, 1, -1, -1, -1}, {0x00A7, 1, -1, -1, -1}, {0x00AA, 1, -1, -1, -1}, {0x00C0, 1, -1, -1, -1},
        {0x00A5, 0, 0, -1, -1},  {0x01A3, 0, 0, -1, -1},  {0x0000, 0, 0, -1, -1},  {0xA300, 0, 0, -1, -1},
    };
    for (const Row& row : rows) {
        for (const std::uint16_t status : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{0x7777}}) {
            SCOPED_TRACE(testing::Message() << std::hex << row.opcode << " status " << status);
            const bool success = status == 0;
            // 18 is the smallest size that holds the whole status, at offsets 16 and 17. The
            // larger sizes must not alter the decision.
            for (const std::size_t size : {std::size_t{18}, std::size_t{22}, std::size_t{342}}) {
                const Bytes plain = Answer(row.opcode, status, size);
                const AnswerDecision decision = ClassifyAnswer(plain.data(), plain.size());
                EXPECT_EQ(decision.result, success ? row.onSuccess : row.onFailure);
                EXPECT_EQ(decision.loginAccepted, success ? row.loginOnSuccess : row.loginOnFailure);
            }
            // The refusal mark overrides the low opcode byte, and refuses whatever follows.
            for (const std::size_t size : {std::size_t{18}, std::size_t{100}}) {
                Bytes marked = Answer(row.opcode, status, size);
                const Bytes mark = Refusal();
                std::copy(mark.begin(), mark.end(), marked.begin());
                const AnswerDecision decision = ClassifyAnswer(marked.data(), marked.size());
                EXPECT_EQ(decision.result, -1);
                // This holds for 0x00A3 with a failing status too, which without the mark would
                // have given 0.
                EXPECT_EQ(decision.loginAccepted, -1);
            }
        }
    }
}

TEST(ConfigClientAnswers, ShortDatagramsAreReadOnlyUpToTheirEnd) {
    const Bytes loginRefused = Answer(0xA3, 1);
    // 17 bytes, so that the longest prefix the loop takes is still inside the vector.
    const Bytes marked = Refusal(17);
    for (std::size_t size = 0; size < 18; ++size) {
        SCOPED_TRACE(size);
        // Exactly `size` bytes on the heap, so a read past the end shows under ASan.
        const Bytes plain(loginRefused.begin(), loginRefused.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(ClassifyAnswer(plain.data(), plain.size()).result, 0);
        const Bytes mark(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(size));
        // The mark needs its five bytes and no status field: four bytes decide nothing, five
        // refuse.
        EXPECT_EQ(ClassifyAnswer(mark.data(), mark.size()).result, size >= 5 ? -1 : 0);
        EXPECT_EQ(ClassifyAnswer(mark.data(), mark.size()).loginAccepted, -1);
    }
    // The mark counts only in lower case, complete, unbroken and at the very start.
    const std::string lookalikes[] = {"YESNO", "yesn", "yes no", "noyesno"};
    for (const std::string& text : lookalikes) {
        EXPECT_EQ(ClassifyAnswer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).result, 0) << text;
    }
    EXPECT_EQ(ClassifyAnswer(nullptr, 0).result, 0);
}

// Called outside a wait, MatchAnswer still updates the flag. Ignoring answers that nobody waits
// for is therefore not its task; HandleAnswer shows that behaviour in the tests above.
TEST(ConfigClientAnswers, MatchAnswerAppliesTheFlagAndAcceptance) {
    Sink sink;
    ConfigClient client(LoopbackOptions(sink.Port()));
    ASSERT_TRUE(client.Open("127.0.0.1"));
    struct Step {
        Bytes bytes;
        int result;
        int loginAccepted;
    };
    // The order matters, since each expected flag carries over from the step before. The login
    // acceptance sets 1, which lasts through two refusals that are not login answers; the login
    // refusal then sets 0, which the last two steps keep.
    const Step steps[] = {
        {Answer(0xA3, 0), 1, 1},  {Answer(0xA2, 1), -1, 1}, {Refusal(), -1, 1},
        {Answer(0xA3, 2), -1, 0}, {Answer(0xA2, 0), 1, 0},  {Answer(0xA1, 0), 0, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(client.MatchAnswer(step.bytes.data(), step.bytes.size()), step.result);
        EXPECT_EQ(client.loginAccepted.load(), step.loginAccepted);
        // Refusing is the receive thread's business; acceptance sets Ready here.
        EXPECT_EQ(client.State(), Ready);
    }
}

}  // namespace
}  // namespace vexor
