// The journal reader on any line: a journal is read back after crashes, torn writes and
// hand edits. A line is either refused or read into an entry that writes back as a line
// which reads as the same entry.

#include "fuzz_support.h"
#include "workflow/change_journal.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace vexor;
using fuzz::Require;

bool Same(const JournalSettings& a, const JournalSettings& b) {
    return a.ip == b.ip && a.netmask == b.netmask && a.gateway == b.gateway && a.dhcp == b.dhcp;
}

bool Same(const JournalEntry& a, const JournalEntry& b) {
    return a.at == b.at && a.event == b.event && a.run == b.run && a.mac == b.mac && a.name == b.name &&
           a.nameHex == b.nameHex && a.interfaceAddress == b.interfaceAddress && Same(a.before, b.before) &&
           Same(a.after, b.after) && a.result == b.result && a.reason == b.reason;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto entry = ParseJournalLine(line);
    if (!entry) return 0;
    Require(!entry->at.empty());
    const std::string written = JournalLine(*entry);
    Require(written.find('\n') == std::string::npos);
    const auto again = ParseJournalLine(written);
    Require(again.has_value());
    // Text that is not UTF-8 is written with replacement characters, once; from then on it stays.
    const auto third = ParseJournalLine(JournalLine(*again));
    Require(third.has_value() && Same(*again, *third));
    return 0;
}
