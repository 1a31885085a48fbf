/*
 * Receives UDP datagrams on one thread, sorts them into discovery probes and login or set-network
 * requests, and has the simulated devices they concern respond as their behaviour prescribes. Both
 * handlers walk the device list under devicesMutex_ and collect datagrams through Emit; sending
 * and logging wait until the lock is released. Late answers bypass that list and go to the delayed
 * sender, which calls back into Send. A set-network that is taken changes the stored device, so
 * later replies are built from the new settings. Stop ends the receiver and the delayed sender
 * before it closes the socket they share.
 */
#include "sim/simulator.h"

#include "sim/device_reply.h"

#include "discovery/accessors.h"
#include "discovery/device_record.h"
#include "platform/ipv4.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace vexor::sim {

namespace {

// Longer than the client's 1024-byte receive buffer now and then, so that its
// dropping of oversized datagrams is exercised too.
constexpr std::size_t kGarbageMaxLength = 1400;

std::string Endpoint(const SocketAddress& address) {
    return Ipv4::FromBytes(address.ip.data()).ToString() + ":" + std::to_string(address.port);
}

const char* KindName(RequestKind kind) {
    return kind == RequestKind::Login ? "login" : "set-network";
}

const char* ModeName(std::uint8_t dhcp) {
    if (dhcp == 0) return "static";
    if (dhcp == 1) return "dhcp";
    return "no mode";
}

// What the client sends back unchanged but a device does not take over.
void NoteUnchangedFields(const SimDevice& device, const NetworkBlock& block, std::vector<std::string>& notes) {
    // Only the first kDeviceNameSize bytes of the configured name count, so a longer name is not
    // reported merely for its tail.
    if (block.name != device.name.substr(0, info::kDeviceNameSize)) notes.emplace_back("name differs");
    if (block.webPort != device.webPort) notes.emplace_back("web port differs");
    if (block.extra1 != device.extra1 || block.extra2 != device.extra2) {
        notes.emplace_back("further addresses differ");
    }
}

}  // namespace

Simulator::Simulator(std::vector<SimDevice> fleet, SimOptions options)
    : options_(std::move(options)),
      devices_(std::move(fleet)),
      delayed_([this](const Outgoing& datagram) { Send(datagram); }) {}

Simulator::~Simulator() {
    Stop();
}

// The steps that can fail come before any thread runs, so a failed Start leaves running_ false and
// may be tried again. The stop signal is new for each start because Stop leaves the previous one
// set.
bool Simulator::Start() {
    if (running_) return false;
    const auto broadcast = Ipv4::Parse(options_.broadcastTarget);
    if (!broadcast) return false;
    broadcastIp_ = broadcast->Bytes();
    auto stop = std::make_unique<StopSignal>();
    if (!stop->ok()) return false;
    // A fleet hears every probe and request at once; room for a burst keeps it from dropping any.
    if (!socket_.Open(options_.bindAddress, options_.port, 4 << 20)) return false;
    // Read back from the socket, because with port 0 the system picks the number.
    port_ = socket_.LocalPort();
    stop_ = std::move(stop);
    // stop_ and delayed_ must be ready before the receive thread exists: the loop dereferences the
    // one and may post late answers to the other.
    delayed_.Start();
    receiver_ = std::thread(&Simulator::ReceiveLoop, this);
    running_ = true;
    return true;
}

// The order matters: the receiver uses both delayed_ and socket_, and the delayed sender's
// callback uses socket_, so each is shut down only after its users. Must not be called from
// logSink or clock, since those can run on the receive thread, which would then join itself.
// running_ is a plain bool, so Start and Stop need a single calling thread or outside locking.
void Simulator::Stop() {
    if (!running_) return;
    stop_->Set();
    if (receiver_.joinable()) receiver_.join();
    delayed_.Stop();
    socket_.Close();
    running_ = false;
}

std::vector<SimDevice> Simulator::Devices() const {
    std::lock_guard lock(devicesMutex_);
    return devices_;
}

// Changes only the address, not the netmask or gateway, and leaves changeTaken_ alone, so it does
// not bring a Latecomer into view.
bool Simulator::SetDeviceAddress(const MacBytes& mac, const Ipv4Bytes& ip) {
    std::lock_guard lock(devicesMutex_);
    bool found = false;
    // Requests reach every entry with the hardware address, so a re-addressing does too.
    for (SimDevice& device : devices_) {
        if (device.mac != mac) continue;
        device.ip = ip;
        found = true;
    }
    return found;
}

// The counters are loaded one by one, so a call during traffic can show a probe whose replies are
// not counted yet.
SimCounters Simulator::Counters() const {
    SimCounters counters;
    counters.probes = probes_.load();
    counters.requests = requests_.load();
    counters.replies = replies_.load();
    counters.answers = answers_.load();
    counters.ignored = ignored_.load();
    return counters;
}

void Simulator::ReceiveLoop() {
    // Larger than any Ethernet datagram: what is longer is dropped by Receive.
    std::vector<std::uint8_t> buffer(2048);
    for (;;) {
        const UdpSocket::Wait wait = socket_.WaitReadable(*stop_);
        if (wait == UdpSocket::Wait::Stop) return;
        if (wait == UdpSocket::Wait::Failed) {
            // The thread ends here but running_ stays true, so Stop is still needed before another
            // Start.
            Log("sim: receive failed, no longer answering");
            return;
        }
        SocketAddress from;
        SocketAddress to;
        const long count = socket_.Receive(buffer.data(), buffer.size(), &from, &to);
        // A count of 0 is an empty datagram and goes on to Handle like any other.
        if (count < 0) continue;
        Handle(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)), from, to);
    }
}

void Simulator::Handle(std::span<const std::uint8_t> datagram, const SocketAddress& from, const SocketAddress& to) {
    if (const auto probe = ReadProbe(datagram)) {
        HandleProbe(*probe, from);
        return;
    }
    std::string reason;
    if (const auto head = ReadRequestHead(datagram, &reason)) {
        HandleRequest(*head, datagram, from, to);
        return;
    }
    // Counts only datagrams that are neither probe nor request. A request for an unknown device is
    // logged as ignored but counted in requests_.
    ++ignored_;
    Log("sim: ignored " + std::to_string(datagram.size()) + "-byte datagram from " + Endpoint(from) + ": " + reason);
}

void Simulator::HandleProbe(const ProbeHead& probe, const SocketAddress& from) {
    ++probes_;
    static constexpr MacBytes kEveryDevice{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<Outgoing> now;
    int answering = 0;
    {
        std::lock_guard lock(devicesMutex_);
        for (const SimDevice& device : devices_) {
            if (!device.SpeaksVersion(probe.version)) continue;
            if (probe.targetMac != kEveryDevice && probe.targetMac != device.mac) continue;
            // changeTaken_ is never cleared, so after the first change latecomers answer every
            // matching probe, even across Stop and Start.
            if (device.behaviour == Behaviour::Latecomer && !changeTaken_) continue;
            // Counts devices, not datagrams: a Duplicate device adds one here although two replies
            // go out.
            ++answering;
            Emit(device, from, Outgoing::Kind::Reply,
                 BuildDiscoveryReply(device, probe.version, probe.sequence, DeviceTime(device)), now);
        }
    }
    for (const Outgoing& datagram : now) Send(datagram);
    Log("sim: probe v" + std::to_string(probe.version) + " from " + Endpoint(from) + " -> " +
        std::to_string(answering) + (answering == 1 ? " reply" : " replies"));
}

void Simulator::HandleRequest(const RequestHead& head, std::span<const std::uint8_t> datagram,
                              const SocketAddress& from, const SocketAddress& to) {
    ++requests_;
    // Where the request was sent shows whether credentials went out by broadcast.
    const std::string what = std::string(KindName(head.kind)) + " v" + std::to_string(head.version) + " from " +
                             Endpoint(from) + " to " + Ipv4::FromBytes(to.ip.data()).ToString();
    std::vector<Outgoing> now;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(devicesMutex_);
        for (SimDevice& device : devices_) {
            // There is no break after a match: entries that share a hardware address each judge
            // the request with their own credentials and each answer it.
            if (device.mac != head.targetMac) continue;
            std::string line = "sim: " + FormatMac(device.mac.data()) + " " + what + " -> ";
            if (!device.SpeaksVersion(head.version)) {
                lines.push_back(line + "ignored: the device speaks only v" + std::to_string(device.protocolVersion));
                continue;
            }

            DecodedRequest decoded = DecodeRequest(datagram, device.user, device.password);
            bool accepted = decoded.verdict == Verdict::Accepted;
            if (accepted && head.kind == RequestKind::SetNetwork) {
                // Must run before the new settings are stored, and only for accepted requests,
                // whose decoded block is meaningful to compare.
                NoteUnchangedFields(device, decoded.network, decoded.notes);
            }
            // A request that already failed keeps its own reason; this one is given only where the
            // credentials were good.
            if (accepted && head.kind == RequestKind::SetNetwork && device.behaviour == Behaviour::Refuse) {
                accepted = false;
                decoded.reason = "refuses every settings change";
            }
            const bool silent =
                device.behaviour == Behaviour::Silent ||
                (device.behaviour == Behaviour::SilentOnSettings && head.kind == RequestKind::SetNetwork);
            const bool yesno = device.behaviour == Behaviour::YesNo;
            // A device that does not answer, or answers only "yesno", has not acted either.
            const bool takesChange = accepted && head.kind == RequestKind::SetNetwork && !silent && !yesno;

            line += accepted ? "accepted" : "refused: " + decoded.reason;
            // Late and WrongOpcode devices take the change too, although the client gets its
            // answer late or in an unusable form. The settings are stored before the answer is
            // built, so a probe arriving during the late delay already finds the device at its new
            // address.
            if (takesChange) {
                changeTaken_ = true;
                device.ip = decoded.network.ip;
                device.netmask = decoded.network.netmask;
                device.gateway = decoded.network.gateway;
                device.dhcp = decoded.network.dhcpEnabled;
                line += ", now " + Ipv4::FromBytes(device.ip.data()).ToString() + " mask " +
                        Ipv4::FromBytes(device.netmask.data()).ToString() + " gw " +
                        Ipv4::FromBytes(device.gateway.data()).ToString() + " " + ModeName(device.dhcp);
            }

            if (silent) {
                line += " [silent: no answer]";
            } else if (yesno) {
                line += " [answered yesno]";
                const std::uint8_t text[] = {'y', 'e', 's', 'n', 'o'};
                Emit(device, from, Outgoing::Kind::Answer, std::vector<std::uint8_t>(text, text + 5), now);
            } else {
                const bool wrongOpcode = device.behaviour == Behaviour::WrongOpcode;
                const std::uint16_t opcode = wrongOpcode                       ? kOpcodeDiscovery
                                             : head.kind == RequestKind::Login ? kOpcodeLogin
                                                                               : kOpcodeSetNetwork;
                // For a login with a wrong password, a Normal device answers kOpcodeLogin with
                // status 1, while a WrongOpcode device answers kOpcodeDiscovery with status 0. The
                // log line still says "refused" for both.
                const std::uint16_t status = wrongOpcode ? 0 : (accepted ? 0 : 1);
                Emit(device, from, Outgoing::Kind::Answer,
                     BuildAnswer(device, head.version, opcode, head.sequence, status, DeviceTime(device)), now);
                if (wrongOpcode) line += " [answered with opcode 0x00a1 status 0]";
                if (device.behaviour == Behaviour::Late) {
                    line += " [answer in " + std::to_string(options_.lateAnswerMs) + " ms]";
                }
            }
            if (device.behaviour == Behaviour::Duplicate && !silent) line += " [sent twice]";
            if (device.behaviour == Behaviour::Garbage && !silent) line += " [with garbage]";
            for (const std::string& note : decoded.notes) line += "; note: " + note;
            lines.push_back(std::move(line));
        }
    }
    // A version mismatch also leaves a line, so an empty list means that no device has the
    // requested hardware address.
    if (lines.empty()) {
        lines.push_back("sim: " + what + " for unknown device " + FormatMac(head.targetMac.data()) + " -> ignored");
    }
    for (const Outgoing& answer : now) Send(answer);
    for (const std::string& line : lines) Log(line);
}

// Callers hold devicesMutex_, so this only queues and never sends. A Normal device yields one
// datagram, Duplicate two equal ones, and Garbage three: junk, the real one, junk.
void Simulator::Emit(const SimDevice& device, const SocketAddress& from, Outgoing::Kind kind,
                     std::vector<std::uint8_t> bytes, std::vector<Outgoing>& now) {
    Outgoing datagram;
    datagram.kind = kind;
    // The port is the sender's in both cases; only the address switches to broadcast.
    datagram.ip = device.answerByBroadcast ? broadcastIp_ : from.ip;
    datagram.port = from.port;
    datagram.bytes = std::move(bytes);

    std::vector<Outgoing> batch;
    auto addGarbage = [&] {
        if (device.behaviour != Behaviour::Garbage) return;
        Outgoing junk = datagram;
        junk.kind = Outgoing::Kind::Garbage;
        junk.bytes = MakeGarbage();
        batch.push_back(std::move(junk));
    };
    addGarbage();
    // Copied rather than moved, because the duplicate and the second piece of junk are still made
    // from it.
    batch.push_back(datagram);
    if (device.behaviour == Behaviour::Duplicate) batch.push_back(datagram);
    addGarbage();

    // Only answers are held back; discovery replies of a Late device leave at once. With the
    // default of 3500 ms, an answer queued at second 10 is due at 13.5.
    if (kind == Outgoing::Kind::Answer && device.behaviour == Behaviour::Late) {
        const auto due = DelayedSender::Clock::now() + std::chrono::milliseconds(options_.lateAnswerMs);
        for (Outgoing& late : batch) delayed_.Post(due, std::move(late));
        return;
    }
    for (Outgoing& ready : batch) now.push_back(std::move(ready));
}

// Anything the client could mistake for a reply or an answer would make the fault
// nondeterministic, so junk avoids the two reply lengths, the "yesno" refusal and
// every opcode below 0x0100 (byte 5 is the opcode's high byte).
std::vector<std::uint8_t> Simulator::MakeGarbage() {
    // Both ends are included, so junk may be an empty datagram; the index checks below allow for
    // that.
    std::uniform_int_distribution<std::size_t> lengths(0, kGarbageMaxLength);
    // The generator has a fixed seed and a single user thread, so the same order of traffic gives
    // the same junk in each run of one build.
    std::size_t length = lengths(garbageRandom_);
    if (length == kReplyV1Size || length == kReplyV3Size) ++length;
    // Drawn as int because the standard does not allow 8-bit types for this distribution.
    std::uniform_int_distribution<int> bytes(0, 255);
    std::vector<std::uint8_t> junk(length);
    for (std::uint8_t& b : junk) b = static_cast<std::uint8_t>(bytes(garbageRandom_));
    if (!junk.empty() && junk[0] == 'y') junk[0] = 'Y';
    if (junk.size() > 5 && junk[5] == 0) junk[5] = 0xEE;
    return junk;
}

// Counts only what the socket accepted. Junk is not counted, and a duplicated answer counts twice.
// The counters are atomic because other threads read them through Counters.
void Simulator::Send(const Outgoing& datagram) {
    if (!socket_.SendTo(datagram.ip, datagram.port, datagram.bytes.data(), datagram.bytes.size())) return;
    if (datagram.kind == Outgoing::Kind::Reply) ++replies_;
    if (datagram.kind == Outgoing::Kind::Answer) ++answers_;
}

// Runs while devicesMutex_ is held, so a clock supplied in the options must not call Devices or
// SetDeviceAddress: the mutex is not recursive. The skew is widened with its sign before the
// unsigned addition: a clock of 1000 with a skew of -60 wraps round to 940.
std::uint32_t Simulator::DeviceTime(const SimDevice& device) const {
    const std::uint64_t now = options_.clock ? options_.clock() : static_cast<std::uint64_t>(std::time(nullptr));
    // Wrapping arithmetic: only the low 32 bits travel.
    return static_cast<std::uint32_t>(now +
                                      static_cast<std::uint64_t>(static_cast<std::int64_t>(device.clockSkewSeconds)));
}

void Simulator::Log(const std::string& line) const {
    // Turning log off silences logSink as well as standard error.
    if (!options_.log) return;
    if (options_.logSink) {
        options_.logSink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace vexor::sim
