#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vexor {
namespace {

class WholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vexor-whole-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string At(const std::string& name) const { return folder_ + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static struct stat Lstat(const std::string& path) {
        struct stat status {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        return status;
    }
    // Nothing of the writer's partial file is left beside the target.
    void ExpectNoPartial() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
        }
    }

    std::string folder_;
};

// A file replaced keeps who may read it, and its owner where we may give it away.
TEST_F(WholeFile, ReplacedFileKeepsItsModeAndOwner) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
        const std::string path = At("site.json");
        Put(path, "old text that is longer than the new");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
        }
        EXPECT_EQ(WriteWholeFile(path, "new"), "");
        EXPECT_EQ(Read(path), "new");
        const struct stat after = Lstat(path);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(after.st_uid, 4321u);
            EXPECT_EQ(after.st_gid, 4322u);
        }
        ExpectNoPartial();
    }
}

// A link stays a link; the file it names gets the text, wherever it is and however it is named.
TEST_F(WholeFile, SymbolicLinksAreFollowed) {
    std::filesystem::create_directory(At("records"));
    struct Case {
        const char* what;
        std::string link;  // what the link at "out.json" says
        std::string file;  // the file that must get the text
        bool existed;
    };
    const Case cases[] = {
        {"absolute", At("records/a.json"), At("records/a.json"), true},
        {"relative, into a folder", "records/b.json", At("records/b.json"), true},
        {"a link to a link", "chain", At("records/c.json"), true},
        {"a link to nothing yet", "records/d.json", At("records/d.json"), false},
    };
    ASSERT_EQ(symlink("records/c.json", At("chain").c_str()), 0);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string link = At("out.json");
        std::filesystem::remove(link);
        if (each.existed) {
            Put(each.file, "old");
            ASSERT_EQ(chmod(each.file.c_str(), 0600), 0);
        }
        ASSERT_EQ(symlink(each.link.c_str(), link.c_str()), 0);
        EXPECT_EQ(WriteWholeFile(link, "written"), "");
        EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), each.link);
        EXPECT_EQ(Read(each.file), "written");
        EXPECT_TRUE(S_ISREG(Lstat(each.file).st_mode));
        if (each.existed) {
            EXPECT_EQ(Lstat(each.file).st_mode & 07777, 0600u);
        }
        ExpectNoPartial();
    }
    EXPECT_TRUE(S_ISLNK(Lstat(At("chain")).st_mode));
}

// A named pipe and a device are written into, never replaced; a device that refuses the text
// is a failure with its reason.
TEST_F(WholeFile, WhatIsNotARegularFileIsWrittenStraight) {
    const std::string pipe = At("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reader is there first, so the writer's open does not wait for one.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteWholeFile(pipe, "through the pipe"), "");
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 16);
    EXPECT_STREQ(got, "through the pipe");
    close(reader);
    EXPECT_TRUE(S_ISFIFO(Lstat(pipe).st_mode));
    ExpectNoPartial();

    struct Case {
        const char* device;
        std::string result;
    };
    const Case cases[] = {
        {"/dev/null", ""},
        {"/dev/full", std::string("cannot write /dev/full: ") + std::strerror(ENOSPC)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.device);
        EXPECT_EQ(WriteWholeFile(each.device, "text"), each.result);
        EXPECT_TRUE(S_ISCHR(Lstat(each.device).st_mode));
    }
    // Through a link, too.
    ASSERT_EQ(symlink("/dev/full", At("full").c_str()), 0);
    EXPECT_EQ(WriteWholeFile(At("full"), "text"), "cannot write " + At("full") + ": " + std::strerror(ENOSPC));
    EXPECT_TRUE(S_ISLNK(Lstat(At("full")).st_mode));
}

// A folder that cannot be written is said, and nothing is left behind.
TEST_F(WholeFile, MissingFolderIsAFailure) {
    const std::string path = At("no/such/folder.json");
    EXPECT_EQ(WriteWholeFile(path, "text"), "cannot write " + path + ": " + std::strerror(ENOENT));
    ExpectNoPartial();
}

}  // namespace
}  // namespace vexor
