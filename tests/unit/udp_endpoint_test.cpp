/*
 * Exercises the UDP endpoint and the socket under it with real datagrams on loopback. An endpoint
 * calls its handler on another thread and hands it a user pointer, through which the handler
 * records what it saw while the test thread sends, waits and closes. That shared state is
 * therefore locked or atomic, and is declared before the endpoint so that it outlives it. Ports
 * are read with LocalPort after Open, since they are not known earlier.
 */
#include "discovery/udp_endpoint.h"

#include "platform/udp_socket.h"
#include "support/loopback_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vexor {
namespace {

using namespace std::chrono_literals;

// Keeps a copy of each datagram handed to the handler. handlerDelay is read without the lock, so
// set it before the endpoint opens.
struct Received {
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::chrono::milliseconds handlerDelay{0};

    // Static, so that it can be passed as a plain function; the object comes in through user. It
    // sleeps before taking the lock, so Count is not held up by the delay.
    static void Handler(UdpEndpoint&, void* user, const SocketAddress&, const std::uint8_t* bytes, std::size_t count) {
        auto* self = static_cast<Received*>(user);
        std::this_thread::sleep_for(self->handlerDelay);
        std::lock_guard guard(self->lock);
        self->datagrams.emplace_back(bytes, bytes + count);
    }
    std::size_t Count() {
        std::lock_guard guard(lock);
        return datagrams.size();
    }
    // True once at least n datagrams are in, so a surplus passes too; a test that needs an exact
    // number must check the size afterwards.
    bool WaitFor(std::size_t n, std::chrono::milliseconds limit = 2000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Count() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        return Count() >= n;
    }
};

// A plain socket on loopback that plays the far side.
struct Peer {
    UdpSocket socket;
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed open is
    // only recorded here.
    Peer() { EXPECT_TRUE(socket.Open("127.0.0.1")); }
    void Send(std::uint16_t port, std::size_t length, std::uint8_t fill = 0xAB) {
        std::vector<std::uint8_t> bytes(length, fill);
        // A failure ends Send but not the test that called it.
        ASSERT_TRUE(socket.SendTo({127, 0, 0, 1}, port, bytes.data(), bytes.size()));
    }
};

// The limit is 1024 bytes: of 1025, 1024, 1500 and 22 only the second and fourth arrive. The fill
// byte tells which datagram is which.
TEST(UdpEndpoint, DeliversDatagramsInArrivalOrderAndDropsOversizedOnes) {
    Received received;
    received.handlerDelay = 20ms;  // later datagrams queue up while the handler is busy
    UdpEndpoint endpoint(0, &Received::Handler, &received);
    ASSERT_TRUE(endpoint.Open("127.0.0.1"));
    Peer peer;
    peer.Send(endpoint.LocalPort(), 1025, 1);
    peer.Send(endpoint.LocalPort(), 1024, 2);
    peer.Send(endpoint.LocalPort(), 1500, 3);
    peer.Send(endpoint.LocalPort(), 22, 4);
    ASSERT_TRUE(received.WaitFor(2));
    // Gives a datagram that should have been dropped time to show up as a third.
    std::this_thread::sleep_for(100ms);
    endpoint.Close();
    ASSERT_EQ(received.datagrams.size(), 2u);
    EXPECT_EQ(received.datagrams[0], std::vector<std::uint8_t>(1024, 2));
    EXPECT_EQ(received.datagrams[1], std::vector<std::uint8_t>(22, 4));
}

// Replies dropped for a full buffer are counted exactly, also when no datagram comes
// after them to carry the count: the search reads the count when its time is up.
TEST(UdpEndpoint, CountsEveryDropForAFullBufferAtOnce) {
    // Holds the endpoint's handler until the test sets open, so that datagrams pile up in the
    // receive buffer.
    struct Held {
        std::mutex lock;
        std::condition_variable released;
        bool open = false;
        std::atomic<std::size_t> count{0};
        static void Handler(UdpEndpoint&, void* user, const SocketAddress&, const std::uint8_t*, std::size_t) {
            auto* self = static_cast<Held*>(user);
            std::unique_lock guard(self->lock);
            // Checking open covers spurious wake-ups and lets calls made after the release pass
            // straight through.
            self->released.wait(guard, [self] { return self->open; });
            self->count.fetch_add(1);
        }
    } held;
    if (!test::SystemCountsDrops()) GTEST_SKIP() << test::kNoDropCount;
    EndpointOptions options;
    options.receiveBufferBytes = 4096;  // the system's least: a few datagrams fill it
    UdpEndpoint endpoint(0, &Held::Handler, &held, options);
    ASSERT_TRUE(endpoint.Open("127.0.0.1"));
    Peer peer;
    constexpr std::size_t kSent = 200;
    for (std::size_t k = 0; k < kSent; ++k) peer.Send(endpoint.LocalPort(), 1000);
    // Read while the handler is still blocked, so no later delivery can have brought the count
    // along.
    const std::uint64_t whileHeld = endpoint.OverflowCount();
    EXPECT_GT(whileHeld, 0u) << "the drops are known before another datagram gets through";
    {
        // Changing open under the lock keeps the handler from missing the notification between its
        // check and its sleep.
        std::lock_guard guard(held.lock);
        held.open = true;
    }
    held.released.notify_all();
    const auto end = std::chrono::steady_clock::now() + 2s;
    // Each datagram is either handled or dropped, so the two counts must add up to 200: with 195
    // dropped, 5 have to reach the handler.
    while (held.count + endpoint.OverflowCount() < kSent && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    // Time for a datagram counted twice to push the sum past 200.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(held.count + endpoint.OverflowCount(), kSent);
    EXPECT_EQ(endpoint.OverflowCount(), whileHeld) << "nothing was dropped after the sending ended";
    endpoint.Close();
}

TEST(UdpEndpoint, SendToPutsExactlyTheCountOnTheWire) {
    Received received;
    UdpEndpoint receiver(0, &Received::Handler, &received);
    ASSERT_TRUE(receiver.Open("127.0.0.1"));
    EndpointOptions options;
    // The receiver must be open by now, as its port is known only then.
    options.destinationPort = receiver.LocalPort();
    UdpEndpoint sender(1, nullptr, nullptr, options);
    ASSERT_TRUE(sender.Open("127.0.0.1"));
    std::vector<std::uint8_t> bytes(1024, 0xEE);
    ASSERT_TRUE(sender.SendTo("127.0.0.1", bytes.data(), 22));
    // The count is one more than the vector holds, so the refusal must come before the bytes are
    // read.
    EXPECT_FALSE(sender.SendTo("127.0.0.1", bytes.data(), 1025));
    EXPECT_FALSE(sender.SendTo("not an address", bytes.data(), 22));
    EXPECT_EQ(sender.LastError(), EINVAL);
    // The typed address goes out as it is, the same way.
    const Ipv4 loopback = Ipv4::FromBytes({127, 0, 0, 1});
    ASSERT_TRUE(sender.SendTo(loopback, bytes.data(), 30));
    EXPECT_FALSE(sender.SendTo(loopback, bytes.data(), 1025));
    EXPECT_EQ(sender.LastError(), EMSGSIZE);
    ASSERT_TRUE(received.WaitFor(2));
    EXPECT_EQ(received.datagrams[0].size(), 22u);
    EXPECT_EQ(received.datagrams[1].size(), 30u);
}

TEST(UdpEndpoint, CloseRightAfterOpenAndAgainIsHarmless) {
    // The null user pointer is never followed, because nothing is sent to this endpoint.
    UdpEndpoint endpoint(0, &Received::Handler, nullptr);
    ASSERT_TRUE(endpoint.Open("127.0.0.1"));
    const auto start = std::chrono::steady_clock::now();
    endpoint.Close();
    // Far below the one second Close may wait for a handler: an idle endpoint must stop at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(endpoint.IsOpen());
    endpoint.Close();
}

// Windows answers a "port unreachable" for an earlier datagram with a failed receive, unless
// the socket is told not to; the datagram that arrives next must be what the receive gives.
TEST(UdpSocket, PortUnreachableForAnEarlierSendFailsNoReceive) {
    UdpSocket socket;
    ASSERT_TRUE(socket.Open("127.0.0.1"));
    // Becomes a port nobody listens on: the inner socket gets it from the system and gives it up
    // at the end of the block.
    std::uint16_t closed = 0;
    {
        UdpSocket gone;
        ASSERT_TRUE(gone.Open("127.0.0.1"));
        closed = gone.LocalPort();
    }
    const std::uint8_t probe[4] = {1, 2, 3, 4};
    ASSERT_TRUE(socket.SendTo({127, 0, 0, 1}, closed, probe, sizeof probe));
    std::this_thread::sleep_for(100ms);  // the unreachable report is back on loopback by then
    Peer peer;
    peer.Send(socket.LocalPort(), 7);
    StopSignal stop;
    ASSERT_EQ(socket.WaitReadable(stop), UdpSocket::Wait::Readable);
    std::uint8_t buffer[64];
    const auto received = socket.ReceiveWithStatus(buffer, sizeof buffer);
    // The peer's 7 bytes, not an error left over from the 4-byte probe.
    EXPECT_EQ(received.length, 7);
    EXPECT_EQ(received.destination.ip, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
}

TEST(UdpEndpoint, OpenFailsOnAnAddressThatIsNotOurs) {
    UdpEndpoint endpoint(0, &Received::Handler, nullptr);
    // Well formed, but from a range reserved for documentation, so no local interface should have
    // it; the next one is no address at all. Close must also cope with an endpoint that never
    // opened.
    EXPECT_FALSE(endpoint.Open("203.0.113.7"));
    EXPECT_FALSE(endpoint.Open("999.1.1.1"));
    endpoint.Close();
}

// A handler that outlives Close's one-second wait must not run again once Close has
// returned, so an owner may free what the handler uses right after Close.
TEST(UdpEndpoint, NoHandlerRunsAfterATimedOutClose) {
    // Its handler takes 1500 ms, longer than Close waits. The test sets closed right after Close
    // returns, so a call that starts later marks afterClose.
    struct Slow {
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
        std::atomic<bool> afterClose{false};
        std::atomic<bool> closed{false};
        static void Handler(UdpEndpoint&, void* user, const SocketAddress&, const std::uint8_t*, std::size_t) {
            auto* self = static_cast<Slow*>(user);
            if (self->closed) self->afterClose = true;
            ++self->calls;
            self->inside = true;
            std::this_thread::sleep_for(1500ms);
            self->inside = false;
        }
    } slow;
    UdpEndpoint endpoint(0, &Slow::Handler, &slow);
    ASSERT_TRUE(endpoint.Open("127.0.0.1"));
    Peer peer;
    peer.Send(endpoint.LocalPort(), 10);
    while (!slow.inside) std::this_thread::sleep_for(1ms);
    // Sent only once the first call is inside the handler, so it is still queued when Close
    // begins.
    peer.Send(endpoint.LocalPort(), 10);  // waiting behind the slow call
    endpoint.Close();
    slow.closed = true;
    // Close must have stayed until the running call left the handler, although that took longer
    // than its timed wait.
    EXPECT_FALSE(slow.inside);
    // Long enough for the queued datagram to reach the handler if it still could; calls must stay
    // at 1.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(slow.calls, 1);
    EXPECT_FALSE(slow.afterClose);
}

}  // namespace
}  // namespace vexor
