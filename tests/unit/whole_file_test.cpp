#include "platform/file_path.h"
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vexor {
namespace {

// What every system must do; the system's own kinds of file are in whole_file_<system>_test.cpp.
class WholeFilePortable : public ::testing::Test {
protected:
    void SetUp() override {
        // A user called José: the folder's name is not ASCII, and not in the system's narrow
        // code page on every system.
        folder_ = std::filesystem::temp_directory_path() /
                  PathOfUtf8("vexor-whole-file-José-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string At(const std::string& name) const { return Utf8OfPath(folder_ / PathOfUtf8(name)); }
    static std::string Read(const std::string& path) {
        std::ifstream in(PathOfUtf8(path), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Only the files the test made are there: nothing of the writer's partial file is left.
    void ExpectOnly(std::initializer_list<std::string> names) const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            ++count;
            EXPECT_EQ(Utf8OfPath(entry.path().filename()).find(".partial-"), std::string::npos)
                << Utf8OfPath(entry.path());
        }
        EXPECT_EQ(count, names.size());
        for (const auto& name : names) EXPECT_TRUE(std::filesystem::exists(PathOfUtf8(At(name)))) << name;
    }

    std::filesystem::path folder_;
};

TEST_F(WholeFilePortable, NewAndReplacedFilesHoldExactlyTheText) {
    struct Case {
        const char* what;
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {"new", "site.json", "{\"site\": 1}\n"},
        {"replaced by a shorter text", "site.json", "{}"},
        {"replaced by nothing", "site.json", ""},
        {"bytes that are no text", "site.json", std::string("a\0b\r\n\xFF", 6)},
        {"a name that is not ASCII", "Café 東京.json", "Zürich"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string path = At(each.name);
        EXPECT_EQ(WriteWholeFile(path, each.text), "");
        EXPECT_EQ(Read(path), each.text);
    }
    ExpectOnly({"site.json", "Café 東京.json"});
}

// A folder that cannot be written is said, with the system's reason, and nothing is left behind.
TEST_F(WholeFilePortable, MissingFolderIsAFailureWithItsReason) {
    const std::string path = At("no/such/folder.json");
    const std::string said = WriteWholeFile(path, "text");
    const std::string prefix = "cannot write " + path + ": ";
    ASSERT_GT(said.size(), prefix.size()) << said;
    EXPECT_EQ(said.substr(0, prefix.size()), prefix);
    ExpectOnly({});
}

}  // namespace
}  // namespace vexor
