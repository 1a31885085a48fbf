// Whatever arrives on a settings client's socket while it waits for an answer.

#include "config/config_client.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace vexor;
using fuzz::Require;

constexpr std::uint16_t kLoginOpcode = 0x00A3;

bool HasRefusalMark(const std::uint8_t* data, std::size_t size) {
    return size >= 5 && std::memcmp(data, "yesno", 5) == 0;
}

void CheckDecision(const AnswerDecision& decision, const std::uint8_t* data, std::size_t size) {
    Require(decision.result >= -1 && decision.result <= 1);
    Require(decision.loginAccepted >= -1 && decision.loginAccepted <= 1);
    if (HasRefusalMark(data, size)) Require(decision.result == -1);
    const bool hasStatus = size >= 18;
    if (!hasStatus) {
        Require(decision.loginAccepted == -1);
        Require(decision.result == (HasRefusalMark(data, size) ? -1 : 0));
        return;
    }
    // Only a login answer says anything about the login, and then exactly its verdict.
    if (GetLe16(data + 4) == kLoginOpcode) {
        Require(decision.loginAccepted == (decision.result > 0 ? 1 : 0));
    } else {
        Require(decision.loginAccepted == -1);
    }
    if (decision.result > 0) Require(GetLe16(data + 16) == 0);
}

// A client that was never opened: it owns no socket and no running timer, yet takes
// every datagram through the same decision as an open one.
void CheckClosedClient(const std::uint8_t* data, std::size_t size, const AnswerDecision& decision) {
    ConfigClient client;
    Require(client.State() == Closed);

    // Nobody waits, so the receive path must leave everything as it was.
    client.loginAccepted.store(0);
    client.HandleAnswer(data, size);
    Require(client.State() == Closed && client.loginAccepted.load() == 0);

    for (const int before : {0, 1}) {
        client.state.store(Closed);
        client.loginAccepted.store(before);
        Require(client.MatchAnswer(data, size) == decision.result);
        Require(client.State() == (decision.result > 0 ? Ready : Closed));
        Require(client.loginAccepted.load() == (decision.loginAccepted >= 0 ? decision.loginAccepted : before));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer's buffer is exactly `size` bytes long, so ASan catches any read past it.
    const AnswerDecision decision = ClassifyAnswer(data, size);
    CheckDecision(decision, data, size);
    CheckClosedClient(data, size, decision);

    const AnswerDecision none = ClassifyAnswer(nullptr, size);
    Require(none.result == 0 && none.loginAccepted == -1);
    return 0;
}
