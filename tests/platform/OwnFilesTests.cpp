// The program's own files: read only when this user alone can have written
// them, looked at through the descriptor that reads them; saved whole, with
// their folder made when it is missing.
#include "platform/OwnFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::platform {
namespace {

namespace fs = std::filesystem;
using Found = OwnFileRead::Found;

// Gives each test a folder of its own, made by mkdtemp and removed afterwards, so that owner, mode
// and kind of every file in it are set by the test.
class OwnFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velloc-own-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // The mode is set by chmod after writing because the umask would take bits away at creation; a
    // mode such as 0602 might otherwise lose the very bit a case is about.
    fs::path write(const std::string &name, const std::string &text, mode_t mode) {
        const fs::path file = folder_ / name;
        std::ofstream(file, std::ios::binary) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }
    fs::path folder_;
};

TEST_F(OwnFilesTest, ReadOnlyWhatThisUserAloneCanHaveWritten) {
    const std::string json = R"({"a":1})";
    const fs::path good = write("good.json", json, 0600);
    const fs::path link = folder_ / "link.json";
    fs::create_symlink(good, link);
    const fs::path fifo = folder_ / "fifo.json";
    // Nobody opens this pipe for writing, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder_ / "folder.json");
    struct Case {
        const char *name;
        fs::path file;
        std::size_t largest;
        Found found;
    };
    // The text is 7 bytes long, so a bound of 7 still reads it and a bound of 6 refuses it. Being
    // readable by others is accepted, being writable by them is not. A missing file is nothing,
    // while something present but unsuitable is refused.
    const Case cases[] = {
        {"no file", folder_ / "absent.json", 100, Found::nothing},
        {"no path", fs::path(), 100, Found::nothing},
        {"this user's", good, 100, Found::text},
        {"others may read it", write("readable.json", json, 0644), 100, Found::text},
        {"exactly the bound", good, json.size(), Found::text},
        {"empty", write("empty.json", "", 0600), 100, Found::text},
        {"one byte over the bound", good, json.size() - 1, Found::refused},
        {"the group may write it", write("group.json", json, 0620), 100, Found::refused},
        {"anyone may write it", write("world.json", json, 0602), 100, Found::refused},
        {"a link to this user's file", link, 100, Found::refused},
        {"a pipe, never waited on", fifo, 100, Found::refused},
        {"a folder", folder_ / "folder.json", 100, Found::refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OwnFileRead read = readOwnFile(c.file, c.largest);
        EXPECT_EQ(read.found, c.found);
        // A refused file gives no text at all, not even the part that would fit the bound.
        EXPECT_EQ(read.text, c.found == Found::text && c.name != std::string("empty") ? json : "");
    }
    // The last argument bounds the nesting: with 1, the object itself is allowed, but the array
    // inside {"a":[1]} is one level too deep.
    EXPECT_EQ(readOwnJSONFile(good, 100, 1), nlohmann::json({{"a", 1}}));
    EXPECT_EQ(readOwnJSONFile(link, 100, 1), std::nullopt);
    EXPECT_EQ(readOwnJSONFile(write("deep.json", R"({"a":[1]})", 0600), 100, 1), std::nullopt);
    // Another user's file, where this test may give one away.
    if (::geteuid() == 0) {
        // The mode is still 0600 after the change of owner, so the owner alone is what gets the
        // file refused.
        const fs::path theirs = write("theirs.json", json, 0600);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(readOwnFile(theirs, 100).found, Found::refused);
    }
}

TEST_F(OwnFilesTest, SavedWholeWithTheFolderMadeFirst) {
    // Neither "velloc" nor "nested" exists yet, so the save has to make both levels.
    const fs::path file = folder_ / "velloc" / "nested" / "settings.json";
    EXPECT_EQ(saveOwnFile(file, "{}\n"), std::nullopt);
    const OwnFileRead read = readOwnFile(file, 100);
    EXPECT_EQ(read.found, Found::text);
    EXPECT_EQ(read.text, "{}\n");
    EXPECT_EQ(saveOwnFile(fs::path(), "{}"), "no folder of this user's own is available");
    std::ofstream(folder_ / "a file") << "x";
    // A plain file stands where the folder should be, so the folder cannot be made and the save
    // returns a message.
    EXPECT_TRUE(saveOwnFile(folder_ / "a file" / "settings.json", "{}"));
}

} // namespace
} // namespace velloc::platform
