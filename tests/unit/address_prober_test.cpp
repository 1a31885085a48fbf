// The link probe on loopback: a closed port answers "port unreachable" at once, a socket that
// takes the datagram and stays silent leaves the address unknown, and Cancel ends the wait.
// (Telling a free address needs a link without a holder: the namespace tests do that.)

#include "platform/udp_socket.h"
#include "workflow/address_prober.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vexor {
namespace {

using namespace std::chrono_literals;

// 192.0.2.1 is kept for documentation: no interface of this machine holds it, so a probe from it
// cannot be bound and leaves nothing on any link.
const Ipv4 kLoopback = Ipv4::FromBytes({127, 0, 0, 1});
const Ipv4 kNotOurs = Ipv4::FromBytes({192, 0, 2, 1});

std::uint16_t ClosedPort() {
    UdpSocket socket;
    EXPECT_TRUE(socket.Open("127.0.0.1"));
    return socket.LocalPort();  // closed again when `socket` goes
}

TEST(AddressProber, AnswersInTheOrderAsked) {
    UdpSocket silent;
    ASSERT_TRUE(silent.Open("127.0.0.1"));
    const std::uint16_t closed = ClosedPort();
    const struct {
        std::uint16_t port;
        LinkProbe probe;
        LinkAnswer answer;
    } cases[] = {
        {closed, {kLoopback, kLoopback}, LinkAnswer::Answers},
        {silent.LocalPort(), {kLoopback, kLoopback}, LinkAnswer::Unknown},
        {closed, {kLoopback, kLoopback}, LinkAnswer::Answers},
        // Never sent: no socket could be set up.
        {closed, {kLoopback, kNotOurs}, LinkAnswer::Unknown},
    };
    for (const std::size_t maxOpen : {std::size_t{256}, std::size_t{1}}) {
        std::vector<LinkAnswer> expected;
        for (const auto& c : cases) {
            ProbeOptions options;
            options.port = c.port;
            options.wait = 300ms;
            options.maxOpen = maxOpen;
            AddressProber prober(options);
            const auto answers = prober.Run({c.probe});
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0], c.answer) << c.probe.address.ToString() << ":" << c.port << " from "
                                            << c.probe.localAddress.ToString() << " maxOpen " << maxOpen;
        }
        // Several at once, one port for all: the closed ones.
        ProbeOptions options;
        options.port = closed;
        options.wait = 300ms;
        options.maxOpen = maxOpen;
        AddressProber prober(options);
        const auto answers = prober.Run(
            {{kLoopback, kLoopback}, {kLoopback, kNotOurs}, {Ipv4::FromBytes({127, 0, 0, 2}), kLoopback}});
        EXPECT_EQ(answers, (std::vector<LinkAnswer>{LinkAnswer::Answers, LinkAnswer::Unknown, LinkAnswer::Answers}));
    }
}

TEST(AddressProber, CancelEndsTheWait) {
    UdpSocket silent;
    ASSERT_TRUE(silent.Open("127.0.0.1"));
    ProbeOptions options;
    options.port = silent.LocalPort();
    options.wait = 120s;
    AddressProber prober(options);
    auto run = std::async(std::launch::async, [&] { return prober.Run({{kLoopback, kLoopback}}); });
    std::this_thread::sleep_for(100ms);
    prober.Cancel();
    ASSERT_EQ(run.wait_for(20s), std::future_status::ready) << "Cancel did not end the wait";
    EXPECT_EQ(run.get(), std::vector<LinkAnswer>{LinkAnswer::Unknown});
}

}  // namespace
}  // namespace vexor
