// Random datagrams aimed at the search and at the settings client while real devices
// answer: the junk must neither crash nor leave a trace, and the real answers decide.

#include "config/config_client.h"
#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "discovery/device_searcher.h"
#include "platform/udp_socket.h"
#include "sim/simulator.h"
#include "support/sim_device_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> kLoopback{127, 0, 0, 1};

const test::SimDeviceBuilder Recorder(0x02, 6, [](sim::SimDevice& d, std::uint8_t n) {
    d.name = "Flooded " + std::to_string(n);
    d.model = "VXR-808K";
});

template <std::size_t N>
std::array<std::uint8_t, N> Field(const DeviceRecord& record, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), record.info.data() + offset, N);
    return bytes;
}

// Lengths at the edges of what the receivers look at: around both reply sizes, the
// header, a full Ethernet payload and one past a power of two.
const std::size_t kEdgeLengths[] = {0, 1, 17, 18, 19, 333, 335, 341, 343, 1024, 1025, 1500};

// A flood source on loopback with a fixed seed, so a failure can be replayed.
class Flood {
public:
    Flood() { EXPECT_TRUE(socket_.Open("127.0.0.1")); }

    // A datagram that is not a discovery reply. The searcher judges a datagram by its
    // length alone, so a random one of exactly 334 or 342 bytes is a reply by
    // definition and would rightly be stored; those two lengths are left out.
    Bytes NotAReply() {
        std::size_t length;
        do {
            length = next_ < std::size(kEdgeLengths) ? kEdgeLengths[next_++] : lengths_(random_);
        } while (length == kReplyV1Size || length == kReplyV3Size);
        Bytes bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(byte_(random_));
        return bytes;
    }

    // A datagram the client cannot take for an answer to its request.
    Bytes NotAnAnswer() {
        for (;;) {
            Bytes bytes = NotAReply();
            if (ClassifyAnswer(bytes.data(), bytes.size()).result == 0) return bytes;
        }
    }

    void Send(std::uint16_t port, const Bytes& bytes) {
        ASSERT_TRUE(socket_.SendTo(kLoopback, port, bytes.data(), bytes.size()));
        ++sent;
    }

    int sent = 0;

private:
    UdpSocket socket_;
    std::mt19937 random_{20240611};
    std::uniform_int_distribution<std::size_t> lengths_{0, 1500};
    std::uniform_int_distribution<int> byte_{0, 255};
    std::size_t next_ = 0;
};

class FloodTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimOptions options;
        options.log = false;
        // The answers come late enough that the flood is already running when they do.
        options.lateAnswerMs = 800;
        fleet = {Recorder(1, 1), Recorder(2, 3), Recorder(3, 1, sim::Behaviour::Late),
                 Recorder(4, 3, sim::Behaviour::Late), Recorder(5, 1, sim::Behaviour::Garbage)};
        simulator = std::make_unique<sim::Simulator>(fleet, options);
        ASSERT_TRUE(simulator->Start());
        SearchOptions search;
        search.port = simulator->Port();
        search.target = "127.0.0.1";
        search.interfaces = std::vector<std::string>{"127.0.0.1"};
        // Long enough that the late answers come while the flood runs, well before the end.
        search.duration = 1500ms;
        searcher = std::make_unique<DeviceSearcher>(search);
        ClientOptions client;
        client.port = simulator->Port();
        client.target = Ipv4::FromBytes({127, 0, 0, 1});
        configClient = std::make_unique<ConfigClient>(client);
    }

    // Runs one search while `flood` sends junk at it, at most `limit` datagrams.
    void SearchUnderFlood(Flood& flood, int limit) {
        ASSERT_EQ(searcher->Start(), Searching);
        const auto endpoints = searcher->Endpoints();
        ASSERT_FALSE(endpoints.empty());
        const std::uint16_t port = endpoints[0].port;
        ASSERT_NE(port, 0);
        const auto end = std::chrono::steady_clock::now() + 6s;
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < end) {
            if (flood.sent < limit) {
                flood.Send(port, flood.NotAReply());
                // Paced so the receive buffer never fills and drops a real reply.
                if (flood.sent % 16 == 0) done = searcher->WaitDone(std::chrono::steady_clock::now() + 1ms);
            } else {
                done = searcher->WaitDone(end);
            }
        }
        ASSERT_TRUE(done);
    }

    // Sends junk at the client's endpoint while its wait runs; returns how the wait ended.
    int SettleUnderFlood(Flood& flood, int limit) {
        const std::uint16_t port = configClient->endpoint ? configClient->endpoint->LocalPort() : 0;
        EXPECT_NE(port, 0);
        const auto end = std::chrono::steady_clock::now() + 6s;
        while (configClient->State() == Waiting && std::chrono::steady_clock::now() < end) {
            if (port != 0 && flood.sent < limit) {
                flood.Send(port, flood.NotAnAnswer());
                if (flood.sent % 4 == 0) std::this_thread::sleep_for(1ms);
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        return configClient->State();
    }

    std::vector<sim::SimDevice> fleet;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<DeviceSearcher> searcher;
    std::unique_ptr<ConfigClient> configClient;
};

TEST_F(FloodTest, SearchKeepsOnlyTheRealDevices) {
    std::set<std::string> fleetMacs;
    for (const sim::SimDevice& d : fleet) fleetMacs.insert(FormatMac(d.mac.data()));
    Flood flood;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SearchUnderFlood(flood, 4000 * (round + 1));
        std::set<std::string> found;
        for (const DeviceRecord& record : searcher->Records()) {
            const std::string mac = FormatMac(record.info.data() + info::kMacAddress);
            EXPECT_TRUE(fleetMacs.count(mac)) << "stray record " << mac;
            found.insert(mac);
        }
        EXPECT_EQ(found, fleetMacs);
        EXPECT_EQ(searcher->Records().size(), fleet.size());
    }
    EXPECT_GT(flood.sent, 1000);
}

TEST_F(FloodTest, SettingsChangeIsDecidedByTheRealAnswers) {
    Flood flood;
    ASSERT_NO_FATAL_FAILURE(SearchUnderFlood(flood, 0));
    for (const std::size_t k : {2u, 3u}) {
        const std::string mac = FormatMac(fleet[k].mac.data());
        SCOPED_TRACE(mac);
        const int i = searcher->FindIndexByMac(mac);
        ASSERT_GE(i, 0);
        const DeviceRecord r = searcher->Records()[static_cast<std::size_t>(i)];
        const auto ip = Field<4>(r, info::kIpAddress);
        const auto macBytes = Field<6>(r, info::kMacAddress);
        const int before = flood.sent;
        ASSERT_TRUE(configClient->Open("127.0.0.1"));
        ASSERT_TRUE(configClient->RequestLogin("", ip, macBytes, "admin", r.protocolVersion, r.clockDelta));
        EXPECT_EQ(SettleUnderFlood(flood, before + 2000), Ready);
        EXPECT_EQ(configClient->loginAccepted.load(), 1);
        NetworkSettings settings = ReportedSettings(r.info);
        settings.newIp = {ip[0], ip[1], ip[2], static_cast<std::uint8_t>(ip[3] * 10)};
        settings.newNetmask = {255, 255, 0, 0};
        settings.dhcp = 0;
        settings.gateway = {192, 168, 6, 254};
        ASSERT_TRUE(configClient->RequestSetNetwork(settings, r.protocolVersion, r.clockDelta));
        EXPECT_EQ(SettleUnderFlood(flood, before + 4000), Ready);
        // The junk reached the wait: the answers came only after it had started.
        EXPECT_GT(flood.sent - before, 200);
    }
    const std::vector<sim::SimDevice> now = simulator->Devices();
    EXPECT_EQ(now[2].ip, (Ipv4Bytes{192, 168, 6, 30}));
    EXPECT_EQ(now[3].ip, (Ipv4Bytes{192, 168, 6, 40}));
    EXPECT_EQ(now[3].netmask, (Ipv4Bytes{255, 255, 0, 0}));
}

}  // namespace
}  // namespace vexor
