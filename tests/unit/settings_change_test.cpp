#include "config/config_client.h"
#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "platform/ipv4.h"
#include "sim/simulator.h"
#include "support/loopback_search.h"
#include "support/sim_device_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;

// Precomposed letters (NFC): what most keyboards and Qt's line edits produce.
constexpr const char* kUtf8Password = "p\u00e4ssw\u00f6rd-\u5bc6\u7801";

const test::SimDeviceBuilder Recorder(0x01, 5, [](sim::SimDevice& d, std::uint8_t n) {
    d.extra1 = {10, 0, 0, n};
    d.clockSkewSeconds = 90;  // a device clock ahead of ours: the requests must carry it
});

template <std::size_t N>
std::array<std::uint8_t, N> Field(const DeviceRecord& record, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), record.info.data() + offset, N);
    return bytes;
}

// The client alone against the simulator on loopback, fed with the bytes of the record
// that the search keeps for the recorder's MAC, as the settings-change workflow feeds it.
class SettingsExchange : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimOptions options;
        options.log = false;
        simulator = std::make_unique<sim::Simulator>(
            std::vector<sim::SimDevice>{Recorder(11, 1), Recorder(13, 3), Recorder(14, 3, "right"),
                                        Recorder(15, 1, "", sim::Behaviour::Silent), Recorder(16, 1, kUtf8Password),
                                        Recorder(17, 3, kUtf8Password)},
            options);
        ASSERT_TRUE(simulator->Start());
        SearchOptions search;
        search.port = simulator->Port();
        search.target = "127.0.0.1";
        search.interfaces = std::vector<std::string>{"127.0.0.1"};
        search.duration = test::kLoopbackSearch;
        searcher = std::make_unique<DeviceSearcher>(search);
        ClientOptions client;
        client.port = simulator->Port();
        client.target = Ipv4::FromBytes({127, 0, 0, 1});
        configClient = std::make_unique<ConfigClient>(client);
        Search();
    }

    void Search() {
        ASSERT_EQ(searcher->Start(), Searching);
        ASSERT_TRUE(test::WaitSearchDone(*searcher));
        table = searcher->Records();
    }

    // Polls like the workflow: every 25 ms until the client leaves Waiting.
    int Settle() {
        for (int pass = 0; pass < 300 && configClient->State() == Waiting; ++pass) std::this_thread::sleep_for(25ms);
        return configClient->State();
    }

    const DeviceRecord* Record(std::uint8_t last) {
        const int i = searcher->FindIndexByMac(Recorder.Mac(last));
        if (i < 0) {
            ADD_FAILURE() << "not found: " << Recorder.Mac(last);
            return nullptr;
        }
        return &table[static_cast<std::size_t>(i)];
    }

    // A fresh endpoint for every login, as the workflow opens one for each attempt.
    bool Login(std::uint8_t last, std::string_view password) {
        const DeviceRecord* r = Record(last);
        return r && configClient->Open("127.0.0.1") &&
               configClient->RequestLogin(password, Field<4>(*r, info::kIpAddress), Field<6>(*r, info::kMacAddress),
                                          "admin", r->protocolVersion, r->clockDelta);
    }

    // Everything but the address, netmask and gateway goes back as the record holds it.
    bool SetNetwork(std::uint8_t last, const Ipv4Bytes& ip, const Ipv4Bytes& netmask, const Ipv4Bytes& gateway) {
        const DeviceRecord* r = Record(last);
        if (!r) return false;
        NetworkSettings settings = ReportedSettings(r->info);
        settings.newIp = ip;
        settings.newNetmask = netmask;
        settings.dhcp = 0;
        settings.gateway = gateway;
        return configClient->RequestSetNetwork(settings, r->protocolVersion, r->clockDelta);
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<DeviceSearcher> searcher;
    std::vector<DeviceRecord> table;  // of the last search, which Record points into
    std::unique_ptr<ConfigClient> configClient;
};

TEST_F(SettingsExchange, LoginThenNewSettingsForBothVersions) {
    for (const std::uint8_t last : std::initializer_list<std::uint8_t>{11, 13}) {
        SCOPED_TRACE(Recorder.Mac(last));
        ASSERT_TRUE(Login(last, ""));
        ASSERT_EQ(Settle(), Ready);
        EXPECT_EQ(configClient->loginAccepted.load(), 1);
        const auto high = static_cast<std::uint8_t>(last * 10);
        ASSERT_TRUE(SetNetwork(last, {192, 168, 5, high}, {255, 255, 0, 0}, {192, 168, 5, 254}));
        EXPECT_EQ(Settle(), Ready);
    }
    Search();
    const struct {
        std::uint8_t last;
        const char* ip;
        const char* extra;
    } expected[] = {{11, "192.168.5.110", "10.0.0.11"}, {13, "192.168.5.130", "10.0.0.13"}};
    for (const auto& e : expected) {
        const auto record = searcher->RecordByMac(Recorder.Mac(e.last));
        ASSERT_TRUE(record) << Recorder.Mac(e.last);
        const auto text = [&](std::size_t offset) { return Ipv4::FromBytes(record->info.data() + offset).ToString(); };
        EXPECT_EQ(text(info::kIpAddress), e.ip);
        EXPECT_EQ(text(info::kNetmask), "255.255.0.0");
        EXPECT_EQ(text(info::kGateway), "192.168.5.254");
        EXPECT_EQ(text(info::kExtraAddress1), e.extra);  // sent back unchanged
    }
}

TEST_F(SettingsExchange, WrongPasswordIsRefusedAndTheRightOneAccepted) {
    ASSERT_TRUE(Login(14, "wrong"));
    EXPECT_EQ(Settle(), Failed);
    EXPECT_EQ(configClient->loginAccepted.load(), 0);
    ASSERT_TRUE(Login(14, "right"));
    EXPECT_EQ(Settle(), Ready);
    EXPECT_EQ(configClient->loginAccepted.load(), 1);
}

// The password travels as its UTF-8 bytes in both versions (plain in v1, the key of the v3
// token): the device compares bytes, so only the very same encoding is accepted.
TEST_F(SettingsExchange, NonAsciiPasswordMatchesOnlyByteForByte) {
    const struct {
        std::uint8_t last;
        const char* password;
        int state;
        int accepted;
    } cases[] = {
        {16, kUtf8Password, Ready, 1},
        {17, kUtf8Password, Ready, 1},
        // Decomposed (NFD) form of the same text: equal to a reader, other bytes on the wire.
        {16, "pa\u0308sswo\u0308rd-\u5bc6\u7801", Failed, 0},
        {17, "pa\u0308sswo\u0308rd-\u5bc6\u7801", Failed, 0},
        // One character off, in the last (three-byte) character.
        {16, "p\u00e4ssw\u00f6rd-\u5bc6\u9a6c", Failed, 0},
        {17, "p\u00e4ssw\u00f6rd-\u5bc6\u9a6c", Failed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Recorder.Mac(c.last) + " " + c.password);
        ASSERT_TRUE(Login(c.last, c.password));
        EXPECT_EQ(Settle(), c.state);
        EXPECT_EQ(configClient->loginAccepted.load(), c.accepted);
    }
}

TEST_F(SettingsExchange, SilentDeviceTimesOutAfterThreeSeconds) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Login(15, ""));
    EXPECT_EQ(Settle(), TimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 2900ms);
    EXPECT_LT(waited, 4000ms);
}

}  // namespace
}  // namespace vexor
