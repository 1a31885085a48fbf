/*
 * Checks reading plans from CSV text, writing them back, writing a table of results and loading a
 * plan file from disk. One test goes full circle: ReadPlan splits the text into lines, PlanText
 * joins them again, and a second ReadPlan must find the same fields. Only the last test touches
 * the disk, in a temporary folder that its fixture makes and removes.
 */
#include "workflow/plan_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace vexor {
namespace {

TEST(PlanFile, CsvFieldIsQuotedWhereAReaderWouldSplitOrTrimIt) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"", ""},
        {"192.168.1.10", "192.168.1.10"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded", "\" padded\""},
        {"padded\t", "\"padded\t\""},
        {"in the middle", "in the middle"},
    };
    // A comma, a quote, a line break or a blank at either end calls for quotes, and inner quotes
    // are doubled; a blank in the middle does not.
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// What is saved to run again reads back as the very fields the user wrote.
TEST(PlanFile, PlanTextReadsBackAsWritten) {
    const PlanRead plan = ReadPlan(
        "mac,ip,netmask,gateway\n"
        "02:4e:7a:00:00:01,192.168.1.20,255.255.255.0,192.168.1.1\n"
        "\"02-4E-7A-00-00-02\",\" 192.168.1.21\",255.255.255.0,\n"
        "02:4e:7a:00:00:03,dhcp,,\n"
        "\"02:4e:7a:00:00:04,\"\"x\"\"\",10.0.0.1,255.0.0.0,\n"
        "02:4e:7a:00:00:05,\"open quote,255.255.255.0,\n");
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    // These pointers lead into plan.lines, so plan must stay unchanged until PlanText has run.
    std::vector<const PlanLine*> lines;
    for (const auto& line : plan.lines) lines.push_back(&line);
    const std::string text = PlanText(lines);
    EXPECT_EQ(text.rfind("mac,ip,netmask,gateway\n", 0), 0u);
    const PlanRead again = ReadPlan(text);
    ASSERT_TRUE(again.error.empty()) << again.error;
    ASSERT_EQ(again.lines.size(), plan.lines.size());
    // The last line's open quote keeps it from being split. This makes sure the plan really has
    // such a line, or the text comparison below would never run.
    ASSERT_TRUE(plan.lines.back().written.empty());
    for (std::size_t k = 0; k < plan.lines.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(again.lines[k].written, plan.lines[k].written);
        // A line that could not be split goes back as its text.
        if (plan.lines[k].written.empty()) {
            EXPECT_EQ(again.lines[k].text, plan.lines[k].text);
        }
    }
}

TEST(PlanFile, ResultsCsvWritesControlsAsSpacesAndQuotesWhereNeeded) {
    std::vector<CheckedLine> lines(2);
    lines[0].plan.line = 2;
    lines[0].plan.mac = "02:4e:7a:00:00:01";
    lines[0].plan.ip = "192.168.1.20";
    lines[0].plan.netmask = "255.255.255.0";
    lines[1].plan.line = 5;
    lines[1].plan.mac = "bad\tmac";
    lines[1].plan.ip = "dhcp";
    std::vector<LineOutcome> outcomes(2);
    outcomes[0].result = LineResult::Verified;
    outcomes[1].result = LineResult::Skipped;
    outcomes[1].reason = "not a hardware address, \"bad\"\nsee line 5";
    // The tab in the MAC is written as a space, so that field needs no quotes; the reason loses
    // its line break but keeps its comma and quotes, and is quoted for them.
    EXPECT_EQ(ResultsCsv(lines, outcomes),
              "line,mac,ip,netmask,gateway,result,reason\n"
              "2,02:4e:7a:00:00:01,192.168.1.20,255.255.255.0,,verified,\n"
              "5,bad mac,dhcp,,,skipped,\"not a hardware address, \"\"bad\"\" see line 5\"\n");
    // Lines without an outcome yet are not written.
    outcomes.pop_back();
    EXPECT_EQ(ResultsCsv(lines, outcomes).find("bad mac"), std::string::npos);
}

class PlanFileReading : public ::testing::Test {
protected:
    void SetUp() override {
        const auto path = std::filesystem::temp_directory_path() /
                          ("vexor-plan-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(std::filesystem::create_directory(path));
        // Set only once the folder was newly made: on a name clash it stays empty, and TearDown
        // removes nothing it does not own.
        folder = path.generic_string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Write(const char* name, std::size_t size) {
        const std::string path = folder + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        return path;
    }
    std::string folder;
};

TEST_F(PlanFileReading, ReadsUpToTheLimitAndSaysWhyNot) {
    const PlanFileRead fits = ReadPlanFile(Write("/fits.csv", kLargestPlan));
    EXPECT_EQ(fits.failure, PlanFileRead::Failure::None);
    EXPECT_EQ(fits.text.size(), kLargestPlan);

    const PlanFileRead large = ReadPlanFile(Write("/too-large.csv", kLargestPlan + 1));
    EXPECT_EQ(large.failure, PlanFileRead::Failure::TooLarge);
    EXPECT_TRUE(large.text.empty());

    const PlanFileRead missing = ReadPlanFile(folder + "/missing.csv");
    EXPECT_EQ(missing.failure, PlanFileRead::Failure::Unreadable);
    EXPECT_EQ(missing.error, ENOENT);

    // A folder and a missing file both count as Unreadable; the errno value in error tells them
    // apart.
    const PlanFileRead folderRead = ReadPlanFile(folder);
    EXPECT_EQ(folderRead.failure, PlanFileRead::Failure::Unreadable);
    EXPECT_EQ(folderRead.error, EISDIR);
}

}  // namespace
}  // namespace vexor
