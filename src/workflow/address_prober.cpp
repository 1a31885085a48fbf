#include "workflow/address_prober.h"

#include "platform/link_probe.h"
#include "platform/neighbour_table.h"

#include <algorithm>

namespace vexor {
namespace {

LinkAnswer AnswerOf(LinkProbeSocket::Outcome outcome) {
    if (outcome == LinkProbeSocket::Outcome::Answered) return LinkAnswer::Answers;
    if (outcome == LinkProbeSocket::Outcome::Unreachable && LinkProbeTellsFree()) return LinkAnswer::Free;
    return LinkAnswer::Unknown;
}

}  // namespace

bool LinkProbeTellsFree() {
    return LinkProbeSocket::TellsFree();
}

AddressProber::AddressProber(ProbeOptions options) : options_(options) {}

void AddressProber::Cancel() {
    stop_.Set();
}

std::vector<LinkAnswer> AddressProber::Run(const std::vector<LinkProbe>& probes) {
    std::vector<LinkAnswer> answers(probes.size(), LinkAnswer::Unknown);
    std::vector<bool> rechecked(probes.size(), false);
    const std::size_t round = options_.maxOpen == 0 ? 1 : options_.maxOpen;
    for (std::size_t begin = 0; begin < probes.size(); begin += round) {
        if (!RunRound(probes, begin, std::min(probes.size(), begin + round), answers, rechecked)) return answers;
    }
    // The system re-checks a remembered address with the remembered holder alone; that it gave up
    // says only that this holder left. Whoever holds the address now answers a fresh question to
    // the whole link, which a second probe of the failed address makes the system ask.
    std::vector<LinkProbe> again;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (!rechecked[i] || answers[i] != LinkAnswer::Free) continue;
        again.push_back(probes[i]);
        where.push_back(i);
    }
    std::vector<LinkAnswer> second(again.size(), LinkAnswer::Unknown);
    std::vector<bool> ignored(again.size(), false);
    for (std::size_t begin = 0; begin < again.size(); begin += round) {
        if (!RunRound(again, begin, std::min(again.size(), begin + round), second, ignored)) break;
    }
    for (std::size_t k = 0; k < where.size(); ++k) answers[where[k]] = second[k];
    return answers;
}

bool AddressProber::RunRound(const std::vector<LinkProbe>& probes, std::size_t begin, std::size_t end,
                             std::vector<LinkAnswer>& answers, std::vector<bool>& rechecked) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::vector<LinkProbeSocket> sockets;
    std::vector<std::size_t> owners;  // the probe of each socket
    const auto pending = [](const LinkProbeSocket& socket) {
        return socket.Result() == LinkProbeSocket::Outcome::Waiting;
    };

    // Takes answers until `until`, or until every probe sent has its answer when `toLast`;
    // false when cancelled.
    const auto collect = [&](Clock::time_point until, bool toLast) {
        for (;;) {
            if (toLast && std::none_of(sockets.begin(), sockets.end(), pending)) return true;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return true;
            const auto wait = LinkProbeSocket::WaitAny(sockets, stop_, left);
            if (wait == LinkProbeSocket::Wait::Stop) return false;
            for (std::size_t k = 0; k < sockets.size(); ++k) {
                if (!pending(sockets[k])) answers[owners[k]] = AnswerOf(sockets[k].Result());
            }
            if (wait == LinkProbeSocket::Wait::Failed) return true;
        }
    };

    // Where the system holds a hardware address already, it asks no one but that holder.
    const auto remembered = NeighbourEntries();
    for (std::size_t i = begin; i < end; ++i) {
        const auto found = remembered.find(probes[i].address);
        rechecked[i] = found != remembered.end() && found->second.mac.has_value();
    }
    for (std::size_t i = begin; i < end; ++i) {
        LinkProbeSocket socket;
        if (socket.Send(probes[i].localAddress, probes[i].address, options_.port)) {
            if (!pending(socket)) answers[i] = AnswerOf(socket.Result());
            owners.push_back(i);
            sockets.push_back(std::move(socket));
        }
        if (!collect(Clock::now() + options_.gap, false)) return false;
    }
    const auto until = Clock::now() + options_.wait;
    if (!collect(until, true)) return false;

    const auto unanswered = [&] {
        std::vector<std::size_t> probesLeft;
        for (std::size_t k = 0; k < sockets.size(); ++k) {
            if (pending(sockets[k])) probesLeft.push_back(owners[k]);
        }
        return probesLeft;
    };
    // A busy system, or a card set to try longer, may still be resolving an address when the
    // wait ends; its report is then on the way. Wait on for those, a second wait at most. An
    // address the system remembers goes to its remembered holder first and is asked about only
    // after a delay; those are watched until the holder answered or the system gave up.
    const auto last = until + options_.wait;
    const auto lastRecheck = last + options_.recheck;
    for (auto left = unanswered(); !left.empty(); left = unanswered()) {
        const auto table = NeighbourEntries();
        const auto now = Clock::now();
        const bool waiting = std::any_of(left.begin(), left.end(), [&](std::size_t i) {
            const auto found = table.find(probes[i].address);
            if (found == table.end()) return false;
            return (found->second.state == NeighbourState::Resolving && now < last) ||
                   (found->second.state == NeighbourState::Checking && now < lastRecheck);
        });
        if (!waiting) break;
        if (!collect(std::min(lastRecheck, now + std::chrono::milliseconds(100)), true)) return false;
    }
    // The report itself may be lost to the system's rate limit; the table still says that
    // nothing answered any of the system's tries, when it gave up after this round began.
    if (const auto left = unanswered(); !left.empty() && LinkProbeTellsFree()) {
        const auto table = NeighbourEntries();
        const auto asked = Clock::now() - started;
        for (const std::size_t i : left) {
            const auto found = table.find(probes[i].address);
            if (found == table.end() || found->second.state != NeighbourState::Failed) continue;
            const auto& updated = found->second.updatedAgo;
            if (!updated || *updated <= asked) answers[i] = LinkAnswer::Free;
        }
    }
    return true;
}

}  // namespace vexor
