// The address guard's reading of the link: the neighbour table remembers holders long after they
// left, so only a holder that answered after the probe was sent holds the address.

#include "workflow/address_guard.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMoving = "02:4e:7a:16:00:02";  // the recorder given the new address
constexpr const char* kMoved = "02:4e:7a:16:00:01";   // a recorder that left 10.0.0.21 for .60
constexpr const char* kStranger = "02:aa:00:00:00:77";

// Both ages get the same value, so a row cannot tell which of the two decided its result. Passing
// no value makes an entry that was never confirmed, which the table uses for one set by hand.
NeighbourEntry Entry(const char* mac, std::optional<std::chrono::milliseconds> confirmedAgo) {
    NeighbourEntry entry;
    entry.mac = mac;
    entry.confirmedAgo = confirmedAgo;
    entry.updatedAgo = confirmedAgo;
    return entry;
}

// Each row goes through LookOf and then CheckAddressFree, with kMoving asking for 10.0.0.21. The
// probe is taken as 3500 ms old throughout, so a confirmation 1500 ms ago came after it and names
// a holder, while one 20 s ago came before it and counts only if the link itself answered.
TEST(AddressGuard, OnlyAHolderThatAnsweredTheProbeHoldsTheAddress) {
    const std::vector<AddressHolder> search = {{Ipv4::FromBytes({10, 0, 0, 60}), kMoved, "Lobby NVR"},
                                               {Ipv4::FromBytes({10, 0, 0, 22}), kMoving, "Door NVR"}};
    // The wording depends on what the system can report, so the expected text is chosen at run
    // time. It is expected where the link gave no answer and the entry is absent or an old one of
    // an unlisted device; an old entry of kMoved expects no note, since the search found that
    // recorder elsewhere.
    const std::string unknownNote =
        LinkProbeTellsFree() ? "not checked on the link: nothing answered and nothing reported the address unreachable"
                             : "not checked on the link: this system does not report unreachable addresses";
    // The members from refusal on have defaults, so a row that expects the address to be free can
    // stop after its note and still has those fields checked as empty.
    const struct {
        const char* what;
        LinkAnswer answer;
        std::optional<NeighbourEntry> entry;
        std::string problem;
        std::string note;
        AddressRefusal refusal = AddressRefusal::None;
        std::string holderMac = {};
        // The facts beside the sentence that a front end words it from.
        std::string holderName = {};
        Ipv4 holderIp = {};
        // Empty in every row but the last, which keeps the machine's own addresses out of the
        // cases about the link.
        std::vector<NetInterface> machine = {};
        std::string interfaceName = {};
    } cases[] = {
        {"remembered from before: a listed recorder that moved away", LinkAnswer::Unknown, Entry(kMoved, 20s), "", ""},
        {"remembered from before, and the system gave up on it since", LinkAnswer::Free, Entry(kMoved, 20s), "", ""},
        {"remembered from before: a device the search does not know", LinkAnswer::Unknown, Entry(kStranger, 20s), "",
         unknownNote},
        {"confirmed during the probe by a device the search does not know", LinkAnswer::Unknown,
         Entry(kStranger, 1500ms), "10.0.0.21 is held by 02:aa:00:00:00:77, not a listed recorder", "",
         AddressRefusal::HeldByUnlisted, kStranger},
        {"confirmed as the probe began, its age read a clock tick long", LinkAnswer::Unknown,
         Entry(kStranger, 3500ms + kNeighbourAgeGrain), "10.0.0.21 is held by 02:aa:00:00:00:77, not a listed recorder",
         "", AddressRefusal::HeldByUnlisted, kStranger},
        {"confirmed during the probe by a listed recorder found elsewhere", LinkAnswer::Unknown, Entry(kMoved, 1500ms),
         "10.0.0.21 is held by 02:4e:7a:16:00:01 (Lobby NVR), which the search found at 10.0.0.60", "",
         AddressRefusal::HeldByListedElsewhere, kMoved, "Lobby NVR", Ipv4::FromBytes({10, 0, 0, 60})},
        {"remembered, and the datagram sent there was answered", LinkAnswer::Answers, Entry(kStranger, 20s),
         "10.0.0.21 is held by 02:aa:00:00:00:77, not a listed recorder", "", AddressRefusal::HeldByUnlisted,
         kStranger},
        {"set by hand: never confirmed, always there", LinkAnswer::Unknown, Entry(kStranger, std::nullopt),
         "10.0.0.21 is held by 02:aa:00:00:00:77, not a listed recorder", "", AddressRefusal::HeldByUnlisted,
         kStranger},
        {"the recorder itself answered", LinkAnswer::Answers, Entry(kMoving, 100ms), "", ""},
        {"answered, no hardware address", LinkAnswer::Answers, std::nullopt,
         "something on the link already answers at 10.0.0.21", "", AddressRefusal::AnswersOnLink},
        {"nothing answered the system's tries", LinkAnswer::Free, std::nullopt, "", ""},
        {"no answer and no entry", LinkAnswer::Unknown, std::nullopt, "", unknownNote},
        {"an address of this machine, whatever the link says", LinkAnswer::Free, std::nullopt,
         "10.0.0.21 is an address of this machine (eth1)", "", AddressRefusal::MachineAddress, "", "", {},
         {{"eth1", "eth1:0", 2, "10.0.0.21", "255.255.255.0", kInterfaceUp}}, "eth1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the time since the probe was sent. An entry aged 3500 ms plus
        // kNeighbourAgeGrain must still count as confirmed by it, because the age may be read one
        // step too long.
        const LinkLook look = LookOf(c.answer, c.entry, 3500ms);
        const AddressVerdict verdict = CheckAddressFree(kMoving, Ipv4::FromBytes({10, 0, 0, 21}),
                                                        Ipv4::FromBytes({255, 255, 255, 0}), search, c.machine, look);
        EXPECT_EQ(verdict.problem, c.problem);
        EXPECT_EQ(verdict.note, c.note);
        EXPECT_EQ(verdict.refusal, c.refusal);
        EXPECT_EQ(verdict.holderMac, c.holderMac);
        EXPECT_EQ(verdict.holderName, c.holderName);
        EXPECT_EQ(verdict.holderIp, c.holderIp);
        EXPECT_EQ(verdict.interfaceName, c.interfaceName);
        // The verdict names the address only when it refuses it; for a free one the field stays at
        // its default.
        EXPECT_EQ(verdict.address, c.problem.empty() ? Ipv4{} : Ipv4::FromBytes({10, 0, 0, 21}));
        // That row has a Free answer and no entry, for which LinkHolder finds nobody, yet its
        // problem is set, so the comparison below would fail.
        if (c.refusal == AddressRefusal::MachineAddress) continue;  // the link was not what refused it
        // Which holder answers, in the verification after a change, follows the same rule.
        const auto holder = LinkHolder(look, kMoving);
        // A holder is expected exactly when there is a problem. Passing kMoving leaves the
        // recorder itself out, so its own answer at the new address gives none.
        EXPECT_EQ(holder.has_value(), !c.problem.empty());
        if (holder) {
            // A holder may lack a hardware address: when something answers but there is no entry,
            // the holder exists and its mac is compared as an empty string.
            EXPECT_EQ(holder->mac.value_or(""), c.holderMac);
        }
    }
}

}  // namespace
}  // namespace vexor
