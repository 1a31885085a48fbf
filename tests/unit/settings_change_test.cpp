#include "config/config_client.h"
#include "discovery/accessors.h"
#include "discovery/device_searcher.h"
#include "simulator.h"
#include "workflow/apply_procedures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;

// Precomposed letters (NFC): what most keyboards and Qt's line edits produce.
constexpr const char* kUtf8Password = "p\u00e4ssw\u00f6rd-\u5bc6\u7801";

sim::SimDevice Recorder(std::uint8_t last, int version, const char* password = "",
                        sim::Behaviour behaviour = sim::Behaviour::Normal) {
    sim::SimDevice d;
    d.name = "Recorder " + std::to_string(last);
    d.model = "VXR-404K";
    d.mac = {0x02, 0x4e, 0x7a, 0x00, 0x01, last};
    d.ip = {192, 168, 5, last};
    d.netmask = {255, 255, 255, 0};
    d.gateway = {192, 168, 5, 1};
    d.extra1 = {10, 0, 0, last};
    d.protocolVersion = version;
    d.password = password;
    d.behaviour = behaviour;
    d.clockSkewSeconds = 90;  // a device clock ahead of ours: the requests must carry it
    return d;
}

// The searcher, the client and the procedures against the simulator on loopback:
// the same pieces the window and the CLI put together.
class SettingsChange : public ::testing::Test {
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
        searcher = std::make_unique<DeviceSearcher>(search);
        ClientOptions client;
        client.port = simulator->Port();
        client.target = "127.0.0.1";
        configClient = std::make_unique<ConfigClient>(client);
        Search();
    }

    void Search() {
        ASSERT_EQ(searcher->Start(), Searching);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (searcher->State() != Done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(25ms);
        ASSERT_EQ(searcher->State(), Done);
    }

    // Polls like the apply worker: every 25 ms until the client leaves Waiting.
    int Settle() {
        for (int pass = 0; pass < 300 && configClient->State() == Waiting; ++pass) std::this_thread::sleep_for(25ms);
        return configClient->State();
    }

    SelectedDevice Select(const std::string& ip) {
        SelectedDevice device;
        EXPECT_TRUE(FindSelectedDevice(*searcher, ip, device));
        return device;
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<DeviceSearcher> searcher;
    std::unique_ptr<ConfigClient> configClient;
};

TEST_F(SettingsChange, LoginThenNewSettingsForBothVersions) {
    for (const char* ip : {"192.168.5.11", "192.168.5.13"}) {
        const SelectedDevice device = Select(ip);
        ASSERT_EQ(SendLoginRequest(*searcher, *configClient, device.ip, device.mac, "admin", ""), 1);
        ASSERT_EQ(Settle(), Ready) << ip;
        EXPECT_EQ(configClient->loginAccepted.load(), 1);
        ASSERT_EQ(SendNetworkSettings(*searcher, *configClient, device, 0, std::string(ip) + "0", "255.255.0.0",
                                      "192.168.5.254", device.webPort),
                  1);
        EXPECT_EQ(Settle(), Ready) << ip;
    }
    Search();
    const struct {
        const char* mac;
        const char* ip;
        const char* extra;
    } expected[] = {{"02:4e:7a:00:01:0b", "192.168.5.110", "10.0.0.11"},
                    {"02:4e:7a:00:01:0d", "192.168.5.130", "10.0.0.13"}};
    for (const auto& e : expected) {
        const int i = searcher->FindIndexByMac(e.mac);
        ASSERT_GE(i, 0) << e.mac;
        EXPECT_EQ(GetIpText(i, *searcher), e.ip);
        EXPECT_EQ(GetNetmaskText(i, *searcher), "255.255.0.0");
        EXPECT_EQ(GetGatewayText(i, *searcher), "192.168.5.254");
        EXPECT_EQ(GetExtraAddress1Text(i, *searcher), e.extra);  // sent back unchanged
    }
}

TEST_F(SettingsChange, WrongPasswordIsRefusedAndTheRightOneAccepted) {
    const SelectedDevice device = Select("192.168.5.14");
    ASSERT_EQ(SendLoginRequest(*searcher, *configClient, device.ip, device.mac, "admin", "wrong"), 1);
    EXPECT_EQ(Settle(), Failed);
    EXPECT_EQ(configClient->loginAccepted.load(), 0);
    ASSERT_EQ(SendLoginRequest(*searcher, *configClient, device.ip, device.mac, "admin", "right"), 1);
    EXPECT_EQ(Settle(), Ready);
    EXPECT_EQ(configClient->loginAccepted.load(), 1);
}

// The password travels as its UTF-8 bytes in both versions (plain in v1, the key of the v3
// token): the device compares bytes, so only the very same encoding is accepted.
TEST_F(SettingsChange, NonAsciiPasswordMatchesOnlyByteForByte) {
    const struct {
        const char* ip;
        const char* password;
        int state;
        int accepted;
    } cases[] = {
        {"192.168.5.16", kUtf8Password, Ready, 1},
        {"192.168.5.17", kUtf8Password, Ready, 1},
        // Decomposed (NFD) form of the same text: equal to a reader, other bytes on the wire.
        {"192.168.5.16", "pa\u0308sswo\u0308rd-\u5bc6\u7801", Failed, 0},
        {"192.168.5.17", "pa\u0308sswo\u0308rd-\u5bc6\u7801", Failed, 0},
        // One character off, in the last (three-byte) character.
        {"192.168.5.16", "p\u00e4ssw\u00f6rd-\u5bc6\u9a6c", Failed, 0},
        {"192.168.5.17", "p\u00e4ssw\u00f6rd-\u5bc6\u9a6c", Failed, 0},
    };
    for (const auto& c : cases) {
        const SelectedDevice device = Select(c.ip);
        ASSERT_EQ(SendLoginRequest(*searcher, *configClient, device.ip, device.mac, "admin", c.password), 1) << c.ip;
        EXPECT_EQ(Settle(), c.state) << c.ip << " " << c.password;
        EXPECT_EQ(configClient->loginAccepted.load(), c.accepted) << c.ip << " " << c.password;
    }
}

TEST_F(SettingsChange, SilentDeviceTimesOutAfterThreeSeconds) {
    const SelectedDevice device = Select("192.168.5.15");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SendLoginRequest(*searcher, *configClient, device.ip, device.mac, "admin", ""), 1);
    EXPECT_EQ(Settle(), TimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 2900ms);
    EXPECT_LT(waited, 4000ms);
}

TEST_F(SettingsChange, ProceduresRefuseWhatTheyCannotSend) {
    const SelectedDevice device = Select("192.168.5.11");
    EXPECT_EQ(SendLoginRequest(*searcher, *configClient, "", device.mac, "admin", ""), -1);
    EXPECT_EQ(SendLoginRequest(*searcher, *configClient, "192.168.5.99", "02:4e:7a:00:01:63", "admin", ""), -1);
    EXPECT_EQ(SendLoginRequest(*searcher, *configClient, device.ip, device.mac, std::string(49, 'u'), ""), -1);
    EXPECT_EQ(configClient->lastError, RequestError::UserNameTooLong);
    EXPECT_EQ(configClient->sequence, 0u);  // nothing went out
}

}  // namespace
}  // namespace vexor
