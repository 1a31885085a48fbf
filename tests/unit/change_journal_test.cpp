#include "platform/file_path.h"
#include "workflow/change_journal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vexor {
namespace {

JournalEntry Event(JournalEvent event, const std::string& mac) {
    JournalEntry entry;
    entry.event = event;
    entry.run = "run-1";
    entry.mac = mac;
    entry.name = "Lobby NVR";
    entry.after = {"10.0.0.60", "255.255.255.0", "10.0.0.1", false};
    return entry;
}

std::string Read(const std::string& path) {
    std::ifstream in(PathOfUtf8(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A crash mid-write leaves a last line without its end, in a file that this program or another
// still has open. The next event starts a line of its own and is read; the torn line is named by
// its number. The journal lives in the user's folder, whose name need not be ASCII.
TEST(ChangeJournal, TornLastLineIsEndedBeforeTheNextEvent) {
    const auto folder = std::filesystem::temp_directory_path() /
                        PathOfUtf8("vexor-journal-José-" + std::to_string(std::random_device()()));
    const std::string path = Utf8OfPath(folder / "AppData" / "journal.jsonl");
    const std::string torn = JournalLine(Event(JournalEvent::Sent, "02:4e:7a:00:00:02")).substr(0, 40);
    {
        Journal earlier;
        ASSERT_TRUE(earlier.Open(path));
        ASSERT_TRUE(earlier.Append(Event(JournalEvent::Planned, "02:4e:7a:00:00:01")));
        std::ofstream(PathOfUtf8(path), std::ios::binary | std::ios::app) << torn;
    }
    Journal journal;
    ASSERT_TRUE(journal.Open(path));
    ASSERT_TRUE(journal.Append(Event(JournalEvent::Planned, "02:4e:7a:00:00:03")));
    // Torn again while open: the check is made on each append, not once.
    std::ofstream(PathOfUtf8(path), std::ios::binary | std::ios::app) << torn;
    ASSERT_TRUE(journal.Append(Event(JournalEvent::Verified, "02:4e:7a:00:00:03")));
    ASSERT_TRUE(journal.Append(Event(JournalEvent::Verified, "02:4e:7a:00:00:04")));

    const JournalRead read = ReadJournal(path);
    std::vector<std::string> events;
    for (const auto& entry : read.entries) events.push_back(entry.mac + " " + JournalEventName(entry.event));
    EXPECT_EQ(events, (std::vector<std::string>{"02:4e:7a:00:00:01 planned", "02:4e:7a:00:00:03 planned",
                                                "02:4e:7a:00:00:03 verified", "02:4e:7a:00:00:04 verified"}));
    const auto warning = [&](int line) {
        return "line " + std::to_string(line) + " of " + path +
               " is not a whole journal entry (torn by a crash?); skipped";
    };
    EXPECT_EQ(read.warnings, (std::vector<std::string>{warning(2), warning(4)}));
    EXPECT_EQ(read.error, "");
    // A whole last line gets no empty line after it.
    const std::string text = Read(path);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vexor
