/*
 * Runs writeFileAtomically against the real file system, in a temporary folder made anew for each
 * test. The call returns nothing on success and a message on failure, so ASSERT_FALSE on its
 * result means that the write went through. One test writes over a plain file and then over a
 * symbolic link, the other aims at two places where a write cannot land. Both finish by listing
 * the folder, which would show a leftover temporary file.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <stdlib.h>

namespace velloc::platform {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velloc-atomic-XXXXXX").string();
        // mkdtemp fills in the X's inside the string itself, so the string has to be writable and
        // folder_ can be taken from it only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(folder_, ec);
    }
    static std::string text(const fs::path &file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        // directory_iterator skips just "." and "..", so a leftover whose name starts with a dot
        // is listed too.
        for (const auto &entry : fs::directory_iterator(folder_))
            out.insert(entry.path().filename().string());
        return out;
    }
    fs::path folder_;
};

// The file is replaced whole and only for this user; a link standing at its
// name is replaced, not written through, and no temporary stays behind.
TEST_F(AtomicFileTest, ReplacesTheFileAndNeverWritesThroughALink) {
    const fs::path file = folder_ / "settings.json";
    ASSERT_FALSE(writeFileAtomically(file, "first"));
    ASSERT_FALSE(writeFileAtomically(file, "second"));
    EXPECT_EQ(text(file), "second");
    // The mask drops the set-id and sticky bits; what remains must be exactly 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const fs::path elsewhere = folder_ / "elsewhere";
    std::ofstream(elsewhere) << "untouched";
    fs::remove(file);
    fs::create_symlink(elsewhere, file);
    ASSERT_FALSE(writeFileAtomically(file, "third"));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(text(file), "third");
    EXPECT_EQ(text(elsewhere), "untouched");
    EXPECT_EQ(names(), (std::set<std::string>{"elsewhere", "settings.json"}));
}

// A write that cannot land says why and leaves the folder as it was.
TEST_F(AtomicFileTest, AFailedWriteSaysWhyAndLeavesNothing) {
    const auto missing = writeFileAtomically(folder_ / "absent" / "file.json", "x");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find((folder_ / "absent").string()), std::string::npos) << *missing;

    fs::create_directory(folder_ / "a folder");
    std::ofstream(folder_ / "a folder" / "inside") << "kept";
    const auto overFolder = writeFileAtomically(folder_ / "a folder", "x");
    ASSERT_TRUE(overFolder);
    EXPECT_NE(overFolder->find("cannot replace"), std::string::npos) << *overFolder;
    EXPECT_EQ(names(), (std::set<std::string>{"a folder"}));
    EXPECT_EQ(text(folder_ / "a folder" / "inside"), "kept");
}

} // namespace
} // namespace velloc::platform
